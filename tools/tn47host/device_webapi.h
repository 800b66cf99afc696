// tn47host device webapi (cmd_device_webapi.cpp), reached through the device command.
#pragma once

#include <string>
#include <vector>

// args: the arguments after "webapi"; dir: the driver folder.
int DeviceWebApi(std::vector<std::string> args, const std::string& dir);
