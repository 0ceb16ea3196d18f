/*
 * Builds a small fixed data set of users, nodes, cameras, profiles and notices tied together by
 * ids; tests compare output with these exact values, so a change here changes what they must
 * expect.
 */
#pragma once
// The data set the SDK tests run the platform simulator with.
#include "sim/platform/SimDataSet.h"

inline sim::SimDataSet SdkTestData() {
    sim::SimDataSet d;
    // MD5("secret") in upper case.
    d.users.push_back({"alice", "5EBE2294ECD0E0F08EAB7690D2A6EE69", 1001, "im_alice", "impw", {}});
    d.users.push_back({"bob", "5EBE2294ECD0E0F08EAB7690D2A6EE69", 1002, "im_bob", "bobpw", {"12"}});
    d.nodes = {{"11", "总部", 1}, {"12", "Branch", 0}};
    sim::SimCamera c1;
    c1.id = "c1";
    c1.name = "大门";
    c1.nodeId = "11";
    c1.relayPort = 9001;
    c1.expired = 1;
    sim::SimCamera c2 = c1;
    c2.id = "c2";
    c2.name = "Yard";
    c2.relayPort = 9002;
    c2.active = 0;
    c2.expired = 0;
    c2.currentRelayIp = "127.0.0.2";
    c2.currentRelayPort = 9102;
    // Copied from c1, not c2, so it keeps relay port 9001 and expired = 1; its id, name and node
    // differ.
    sim::SimCamera c3 = c1;
    c3.id = "c3";
    c3.name = "Gate";
    c3.nodeId = "12";
    d.cameras = {c1, c2, c3};
    d.profiles = {{"im_alice", "爱丽丝", "aGVhZA=="}, {"im_bob", "Bob", ""}};
    d.notices = {{"t1", "k1", "系统", "g1", "维护通知", "2014-12-10 10:00"},
                 {"t2", "k2", "Alarm", "g2", "Motion", "2014-12-11 11:00"}};
    return d;
}
