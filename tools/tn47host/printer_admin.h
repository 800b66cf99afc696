// `tn47host printer list` and `tn47host printer remove NAME`: the printers of the store, and taking one away.
#pragma once

#include <string>
#include <vector>

namespace tn47host {

// Lists every printer with its model (driver), port and the port's address, then where the store is. 0.
int PrinterList(std::vector<std::string> args);
// Deletes a printer from the store (with its settings and jobs, as the spooler deletes one). 0, 1 when it cannot
// be deleted, 2 for a bad argument or an unknown name.
int PrinterRemove(std::vector<std::string> args);

// Whether the device at host answers the model's SNMP access query (with the model's community and time limit
// from driverDir's description); false with what happened in words ("no answer from HOST within 2 s").
bool DeviceAnswers(const std::string& driverDir, const std::string& host, std::string* why);

}  // namespace tn47host
