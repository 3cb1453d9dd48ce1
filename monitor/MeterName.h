// What a meter may be called: its name is the port column of its log lines
// and a level of its MQTT topics.
#pragma once

#include <string>

// 1 to 32 ASCII letters, digits, '-' and '_', not starting with '-'.
bool ValidMeterName(const std::string& name);
