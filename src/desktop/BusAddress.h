// D-Bus addresses as a desktop hands them out ("unix:path=/run/user/1000/
// at-spi/bus,guid=…", several separated by ";"): which socket one names.
#pragma once

#include <string>

namespace desktop {

// The socket path of the first entry that names one by its path; empty when
// no entry does (an abstract socket, a TCP address, an empty text).
std::string BusSocketPath(const std::string& address);

// Whether the address names a socket by its path that is not there: the bus
// that made it has ended. False when that cannot be told from outside.
bool BusSocketGone(const std::string& address);

}  // namespace desktop
