#pragma once
// Conversions between the three datums of maps of mainland China: WGS-84 (what a
// location fix reports), GCJ-02 (the offset datum of mainland maps, "Google" in
// the names) and BD-09 (a further offset, "Baidu" in the names). Pure functions
// in double arithmetic, callable from any thread. BD-09 and GCJ-02 are only
// approximate inverses: a round trip comes back within about 1e-6 degrees.

#include "app/core/LocationCoordinate2D.h"

class TransformCorrdinate {
public:
    // BD-09 to GCJ-02, written through the two pointers (either may be null).
    static void transformatBDLat(double bdLat, double bdLng, double* googleLat, double* googleLng);
    static LocationCoordinate2D getGoogleLocFromBaiduLocLat(double lat, double lng);
    static LocationCoordinate2D getBaiduLocFromGoogleLocLat(double lat, double lng);
    // WGS-84 to GCJ-02; a coordinate outside the China box comes back unchanged.
    static LocationCoordinate2D GPSLocToGoogleLoc(LocationCoordinate2D wgs);
};
