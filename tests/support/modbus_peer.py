"""Meters served by pymodbus, for tests: Read Input Registers of each unit id
answers registers 0 to 2, register 1 holding the level in tenths of a dB.

  modbus_peer.py --events FILE --units 10=654,11=321 [--rtu] [--tcp]

--rtu serves the units as Modbus RTU on a pseudo-terminal, --tcp as Modbus
TCP on 127.0.0.1 at a port the system picks. The events file gets, flushed
at once: "rtu DEVICE" (the device a client opens), "tcp PORT", "ready", and
"value UNIT N" for each command "UNIT N" on standard input, which sets
register 1 of that unit from then on.

pymodbus opens a serial port by its path and a pseudo-terminal's master has
none, so the server runs on one pseudo-terminal and the client's device is
another; the two masters are joined here, byte for byte.
"""

import argparse
import asyncio
import os
import sys
import tty

from pymodbus.datastore import ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext
from pymodbus.framer.rtu_framer import ModbusRtuFramer
from pymodbus.framer.socket_framer import ModbusSocketFramer
from pymodbus.server.async_io import ModbusSerialServer, ModbusTcpServer

READ_INPUT_REGISTERS = 4


class Events:
    def __init__(self, path):
        self.file = open(path, "w", encoding="ascii")

    def line(self, text):
        self.file.write(text + "\n")
        self.file.flush()


def parse_units(text):
    units = {}
    for item in text.split(","):
        unit, value = item.split("=")
        units[int(unit)] = int(value)
    return units


def make_context(units):
    slaves = {
        unit: ModbusSlaveContext(ir=ModbusSequentialDataBlock(0, [0, value, 0]), zero_mode=True)
        for unit, value in units.items()
    }
    return ModbusServerContext(slaves=slaves, single=False)


def raw_pty():
    master, slave = os.openpty()
    tty.setraw(slave)
    return master, slave


def join(loop, one, other):
    def copy(source, target):
        try:
            data = os.read(source, 4096)
        except OSError:
            return
        os.write(target, data)

    loop.add_reader(one, copy, one, other)
    loop.add_reader(other, copy, other, one)


async def serve_rtu(context, events):
    loop = asyncio.get_running_loop()
    server_master, server_slave = raw_pty()
    client_master, client_slave = raw_pty()
    join(loop, server_master, client_master)
    server = ModbusSerialServer(context, framer=ModbusRtuFramer, port=os.ttyname(server_slave), baudrate=19200)
    await server.start()
    events.line("rtu " + os.ttyname(client_slave))
    # The slave sides stay open here, so that the masters never report a
    # hang-up while no client holds the device.
    return server, (server_slave, client_slave)


async def serve_tcp(context, events):
    server = ModbusTcpServer(context, framer=ModbusSocketFramer, address=("127.0.0.1", 0))
    asyncio.get_running_loop().create_task(server.serve_forever())
    await server.serving
    events.line("tcp %d" % server.server.sockets[0].getsockname()[1])
    return server


class Commands:
    """Lines "UNIT N" from standard input, taken as they come."""

    def __init__(self, context, events):
        self.context = context
        self.events = events
        self.text = b""

    def take(self):
        data = os.read(sys.stdin.fileno(), 4096)
        if not data:
            asyncio.get_running_loop().remove_reader(sys.stdin.fileno())
            return
        self.text += data
        while b"\n" in self.text:
            line, self.text = self.text.split(b"\n", 1)
            unit, value = (int(word) for word in line.split())
            self.context[unit].setValues(READ_INPUT_REGISTERS, 1, [value])
            self.events.line("value %d %d" % (unit, value))


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--events", required=True)
    parser.add_argument("--units", required=True, type=parse_units)
    parser.add_argument("--rtu", action="store_true")
    parser.add_argument("--tcp", action="store_true")
    options = parser.parse_args()
    events = Events(options.events)
    context = make_context(options.units)
    kept = []
    if options.rtu:
        kept.append(await serve_rtu(context, events))
    if options.tcp:
        kept.append(await serve_tcp(context, events))
    asyncio.get_running_loop().add_reader(sys.stdin.fileno(), Commands(context, events).take)
    events.line("ready")
    await asyncio.Event().wait()


if __name__ == "__main__":
    asyncio.run(main())
