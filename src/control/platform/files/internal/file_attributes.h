// The extended attributes of a file, its access control lists among them
// (the system stores those as system.posix_acl_access and
// system.posix_acl_default), carried over to the new file that takes its
// place.
#pragma once

#include <sys/stat.h>

#include <string>

namespace quolt {

// Gives the new file `to` the extended attributes of the file `from`, both
// open descriptors (reading or writing), so that it stays what `from` was:
// every attribute of `from` set with its value, an access control list the
// new file got from its directory but `from` lacks removed. Call it after
// the owner and the permission bits are set, since an access control list
// decides the group bits. File capabilities are not carried, as set-id
// bits are not. False when an attribute cannot be read from
// `from` or set on `to` (another file system, a namespace this user may not
// set): the new file cannot be what `from` was. Never fails otherwise.
bool carryAttributes(int from, int to);

// The same from the file whose entry is `entry` in the directory open as
// directoryFd, which must still be the file `expected` describes (opened
// for reading, else for writing, a link never followed). False as
// carryAttributes, and when it cannot be opened or is another file now.
bool carryAttributesOf(int directoryFd, const std::string& entry, const struct stat& expected,
                       int to);

}  // namespace quolt
