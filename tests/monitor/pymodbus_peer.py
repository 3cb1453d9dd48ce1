#!/usr/bin/python3
"""Meters served by pymodbus, a Modbus implementation no one here wrote.

pymodbus_peer.py rtu|tcp UNIT=LEVEL...

Each unit answers Read Input Registers with register 1 holding its level in
tenths of a decibel; units not named stay silent. "rtu": pymodbus's RTU
server on a pseudo-terminal; the program under test opens the device named
on the line "ready PATH". "tcp": pymodbus's Modbus TCP server on 127.0.0.1,
at the port named on the line "ready PORT".
"""
import asyncio
import os
import sys
import threading

from pymodbus.datastore import ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext
from pymodbus.framer.rtu_framer import ModbusRtuFramer
from pymodbus.server.async_io import ModbusSerialServer, ModbusTcpServer


def context_of(units):
    slaves = {}
    for unit, level in units.items():
        registers = ModbusSequentialDataBlock(0, [0, level, 0, 0])
        slaves[unit] = ModbusSlaveContext(ir=registers, zero_mode=True)
    return ModbusServerContext(slaves=slaves, single=False)


def relay(source, target):
    """Copies bytes one way between two pseudo-terminal masters."""
    while True:
        try:
            data = os.read(source, 512)
        except OSError:
            return
        if not data:
            return
        os.write(target, data)


def raw_pty():
    master, slave = os.openpty()
    import tty
    tty.setraw(slave)
    return master, slave


async def serve_rtu(context):
    # pymodbus opens a device by its path; the program gets the other end of
    # a second pseudo-terminal, and the two masters pass bytes both ways.
    program_master, program_slave = raw_pty()
    peer_master, peer_slave = raw_pty()
    for source, target in ((program_master, peer_master), (peer_master, program_master)):
        threading.Thread(target=relay, args=(source, target), daemon=True).start()
    server = ModbusSerialServer(context, framer=ModbusRtuFramer, port=os.ttyname(peer_slave), baudrate=19200,
                                ignore_missing_slaves=True)
    await server.start()
    print("ready", os.ttyname(program_slave), flush=True)
    await asyncio.Event().wait()


async def serve_tcp(context):
    server = ModbusTcpServer(context, address=("127.0.0.1", 0), ignore_missing_slaves=True)
    task = asyncio.create_task(server.serve_forever())
    while server.server is None:
        await asyncio.sleep(0.01)
    print("ready", server.server.sockets[0].getsockname()[1], flush=True)
    await task


def main():
    kind = sys.argv[1]
    units = {int(unit): int(level) for unit, level in (arg.split("=") for arg in sys.argv[2:])}
    context = context_of(units)
    asyncio.run(serve_rtu(context) if kind == "rtu" else serve_tcp(context))


if __name__ == "__main__":
    main()
