-- The messaging server's store. Applied to a store whose user_version is
-- lower than the one set at the end (a new file is 0); a store written by a
-- newer server is refused. A change to the tables raises the version.
CREATE TABLE IF NOT EXISTS accounts(user TEXT PRIMARY KEY, password TEXT NOT NULL, created INTEGER);
CREATE TABLE IF NOT EXISTS friends(user TEXT, friend TEXT, PRIMARY KEY(user, friend));
CREATE TABLE IF NOT EXISTS requests(requester TEXT, target TEXT, message TEXT, PRIMARY KEY(requester, target));
CREATE TABLE IF NOT EXISTS blocks(user TEXT, blocked TEXT, PRIMARY KEY(user, blocked));
CREATE TABLE IF NOT EXISTS files(key TEXT PRIMARY KEY, owner TEXT, name TEXT, size INTEGER);
CREATE TABLE IF NOT EXISTS file_access(key TEXT, user TEXT, PRIMARY KEY(key, user));
CREATE TABLE IF NOT EXISTS messages(seq INTEGER PRIMARY KEY AUTOINCREMENT, sender TEXT, msgid TEXT, body TEXT,
                                    stamp INTEGER, UNIQUE(sender, msgid));
-- The inbox: every message accepted for a recipient, written in the same
-- transaction as the message (so before the sender hears "ok"), removed
-- only when the recipient's client acknowledges it. Delivery is at least
-- once; clients drop a message id they already hold.
CREATE TABLE IF NOT EXISTS offline(user TEXT, seq INTEGER, PRIMARY KEY(user, seq));
-- Events other than messages kept for a user who is not signed in.
CREATE TABLE IF NOT EXISTS pending(id INTEGER PRIMARY KEY AUTOINCREMENT, user TEXT, event TEXT);
CREATE TABLE IF NOT EXISTS chat_groups(gid TEXT PRIMARY KEY, subject TEXT, description TEXT, owner TEXT,
                                       style INTEGER, max_users INTEGER, created INTEGER);
CREATE TABLE IF NOT EXISTS members(gid TEXT, user TEXT, PRIMARY KEY(gid, user));
CREATE TABLE IF NOT EXISTS invitations(gid TEXT, user TEXT, inviter TEXT, message TEXT, PRIMARY KEY(gid, user));
CREATE TABLE IF NOT EXISTS applications(gid TEXT, user TEXT, message TEXT, PRIMARY KEY(gid, user));
CREATE TABLE IF NOT EXISTS group_blocks(gid TEXT, user TEXT, PRIMARY KEY(gid, user));
CREATE TABLE IF NOT EXISTS push_ignored(user TEXT, gid TEXT, PRIMARY KEY(user, gid));
CREATE TABLE IF NOT EXISTS push(user TEXT PRIMARY KEY, nick TEXT, style INTEGER, quiet INTEGER,
                                start_h INTEGER, end_h INTEGER);
CREATE TABLE IF NOT EXISTS devices(user TEXT PRIMARY KEY, token TEXT);
-- next_gid: the id the next group gets.
CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT);
PRAGMA user_version = 1;
