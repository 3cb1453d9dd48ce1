// Settings values the program cannot use as they are.
#pragma once

// For the first fieldsRead fields that Init.ini gave the form (Form_main):
// a port number or baud index outside its table, or a negative poll cycle,
// gets one line on standard error naming the line, the value and what is
// used instead. A negative cycle becomes the default cycle; the port and
// the rate stay those of the serial component.
void CheckSettingValues(int fieldsRead);
