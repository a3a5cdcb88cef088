"""A loopback TCP proxy that adds a fixed delay to each direction.

Every chunk read is stamped with the time it may leave and released in order when that time
has come, so the link keeps its throughput and only gains latency (a 10 ms delay each way is
a 20 ms round trip). Run as its own process so that its work never shares an interpreter
with the client being timed:

    python3 delay_proxy.py --target-port N --delay-ms 10

prints "PORT <listening port>" once it accepts connections and runs until SIGTERM.
"""

import argparse
import asyncio
import os
import select
import signal
import subprocess
import sys

CHUNK = 64 * 1024
QUEUE_CHUNKS = 1024   # at most this many chunks wait in one direction before reading pauses
IDLE_SECONDS = 600.0  # a connection silent this long is given up


async def _pump(reader, writer, delay):
    loop = asyncio.get_running_loop()
    queue = asyncio.Queue(maxsize=QUEUE_CHUNKS)

    async def receive():
        while True:
            try:
                data = await asyncio.wait_for(reader.read(CHUNK), IDLE_SECONDS)
            except (asyncio.TimeoutError, ConnectionError):
                data = b""
            await queue.put((loop.time() + delay, data))
            if not data:
                return

    async def release():
        broken = False
        while True:
            due, data = await queue.get()
            wait = due - loop.time()
            if wait > 0 and not broken:
                await asyncio.sleep(wait)
            if not data:
                if broken:
                    return
                if writer.can_write_eof():
                    try:
                        writer.write_eof()
                    except (OSError, RuntimeError):
                        pass
                return
            if broken:
                continue  # keep emptying the queue so that the reading side never stalls
            writer.write(data)
            try:
                await writer.drain()
            except ConnectionError:
                broken = True

    await asyncio.gather(receive(), release())


async def _serve_one(client_reader, client_writer, target_port, delay):
    try:
        server_reader, server_writer = await asyncio.open_connection("127.0.0.1", target_port)
    except OSError:
        client_writer.close()
        return
    try:
        await asyncio.gather(_pump(client_reader, server_writer, delay),
                             _pump(server_reader, client_writer, delay))
    except asyncio.CancelledError:
        pass  # the proxy is stopping; data still in flight has nobody left to care for it
    finally:
        for writer in (client_writer, server_writer):
            writer.close()


async def _main(target_port, delay):
    server = await asyncio.start_server(
        lambda r, w: _serve_one(r, w, target_port, delay), "127.0.0.1", 0)
    port = server.sockets[0].getsockname()[1]
    print("PORT %d" % port, flush=True)
    stop = asyncio.Event()
    loop = asyncio.get_running_loop()
    for signum in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(signum, stop.set)
    async with server:
        await stop.wait()


class DelayProxy:
    """Starts the proxy as a child process and knows its port."""

    def __init__(self, target_port, round_trip_ms):
        self.target_port = target_port
        self.round_trip_ms = round_trip_ms
        self.port = None
        self._process = None

    def start(self, timeout=15.0):
        self._process = subprocess.Popen(
            [sys.executable, os.path.abspath(__file__), "--target-port", str(self.target_port),
             "--delay-ms", str(self.round_trip_ms / 2.0)],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE)
        ready, _, _ = select.select([self._process.stdout], [], [], timeout)
        line = self._process.stdout.readline() if ready else b""
        if not line.startswith(b"PORT "):
            self.stop()
            raise RuntimeError("the delay proxy did not start")
        self.port = int(line.split()[1])

    def stop(self, timeout=10.0):
        process, self._process = self._process, None
        if process is None:
            return
        if process.poll() is None:
            process.terminate()
            try:
                process.wait(timeout)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait(timeout)
        process.stdout.close()


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--target-port", type=int, required=True)
    parser.add_argument("--delay-ms", type=float, required=True, help="delay of each direction")
    args = parser.parse_args()
    asyncio.run(_main(args.target_port, args.delay_ms / 1000.0))
