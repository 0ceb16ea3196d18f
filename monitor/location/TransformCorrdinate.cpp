#include "monitor/location/TransformCorrdinate.h"

#include <cmath>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kX = 52.35987755982988;  // 3000 * pi / 180

// The BD-09 offsets of the reverse direction were single-precision numbers;
// these are their exact double values, so the results match bit for bit.
constexpr double kBdLngOffsetF = 0.006500000134110451;
constexpr double kBdLatOffsetF = 0.006000000052154064;
constexpr double kZScale = 0.000019999999494757503;
constexpr double kThetaScale = 0.000003000000106112566;

// Krasovsky 1940.
constexpr double kA = 6378245.0;
constexpr double kEe = 0.006693421622965943;
constexpr double kAOneMinusEe = 6335552.717000426;  // kA * (1 - kEe)

bool outOfChina(double lat, double lng) {
    return lng < 72.004 || lng > 137.8347 || lat < 0.8293 || lat > 55.8271;
}

double latitudeOffset(double x, double y) {
    double d = -100.0 + 2.0 * x + 3.0 * y + 0.2 * y * y + 0.1 * x * y + 0.2 * std::sqrt(std::fabs(x));
    d += (20.0 * std::sin(6.0 * x * kPi) + 20.0 * std::sin(2.0 * x * kPi)) * 2.0 / 3.0;
    d += (20.0 * std::sin(y * kPi) + 40.0 * std::sin(y / 3.0 * kPi)) * 2.0 / 3.0;
    d += (160.0 * std::sin(y / 12.0 * kPi) + 320.0 * std::sin(y * kPi / 30.0)) * 2.0 / 3.0;
    return d;
}

double longitudeOffset(double x, double y) {
    double d = 300.0 + x + 2.0 * y + 0.1 * x * x + 0.1 * x * y + 0.1 * std::sqrt(std::fabs(x));
    d += (20.0 * std::sin(6.0 * x * kPi) + 20.0 * std::sin(2.0 * x * kPi)) * 2.0 / 3.0;
    d += (20.0 * std::sin(x * kPi) + 40.0 * std::sin(x / 3.0 * kPi)) * 2.0 / 3.0;
    d += (150.0 * std::sin(x / 12.0 * kPi) + 300.0 * std::sin(x / 30.0 * kPi)) * 2.0 / 3.0;
    return d;
}

}  // namespace

void TransformCorrdinate::transformatBDLat(double bdLat, double bdLng, double* googleLat, double* googleLng) {
    const double x = bdLng - kBdLngOffsetF;
    const double y = bdLat - kBdLatOffsetF;
    const double z = std::sqrt(x * x + y * y) - kZScale * std::sin(y * kX);
    const double theta = std::atan2(y, x) - kThetaScale * std::cos(x * kX);
    if (googleLng) *googleLng = z * std::cos(theta);
    if (googleLat) *googleLat = z * std::sin(theta);
}

LocationCoordinate2D TransformCorrdinate::getGoogleLocFromBaiduLocLat(double lat, double lng) {
    LocationCoordinate2D c;
    transformatBDLat(lat, lng, &c.latitude, &c.longitude);
    return c;
}

LocationCoordinate2D TransformCorrdinate::getBaiduLocFromGoogleLocLat(double lat, double lng) {
    const double x = lng;
    const double y = lat;
    const double z = std::sqrt(x * x + y * y) + kZScale * std::sin(y * kX);
    const double theta = std::atan2(y, x) + kThetaScale * std::cos(x * kX);
    return {z * std::sin(theta) + 0.006, z * std::cos(theta) + 0.0065};
}

LocationCoordinate2D TransformCorrdinate::GPSLocToGoogleLoc(LocationCoordinate2D wgs) {
    const double lat = wgs.latitude;
    const double lng = wgs.longitude;
    if (outOfChina(lat, lng)) return wgs;
    double dLat = latitudeOffset(lng - 105.0, lat - 35.0);
    double dLng = longitudeOffset(lng - 105.0, lat - 35.0);
    const double radLat = lat / 180.0 * kPi;
    const double magic = 1 - kEe * std::sin(radLat) * std::sin(radLat);
    const double sqrtMagic = std::sqrt(magic);
    dLat = (dLat * 180.0) / ((kAOneMinusEe / (magic * sqrtMagic)) * kPi);
    dLng = (dLng * 180.0) / (kA / sqrtMagic * std::cos(radLat) * kPi);
    return {lat + dLat, lng + dLng};
}
