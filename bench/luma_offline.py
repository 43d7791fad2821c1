#!/usr/bin/python3
"""The offline job done with Debian's luma.oled, for bench/compare: two 128 x 64 SSD1306
panels showing "Offline!" at 15 frames a second, each on a serial interface that sends nothing
and only counts the bytes an I2C bus would carry. Runs until interrupted, then prints
"bus_bytes <n> transfers <n> frames <n>".

Usage: /usr/bin/python3 bench/luma_offline.py [frames-per-second]
"""
import sys
import time

from luma.core.render import canvas
from luma.oled.device import ssd1306


class CountingSerial:
    """Takes commands and data as luma's I2C interface does, one transfer each, and counts
    them; a transfer carries its payload and one control byte (0x00 or 0x40) before it."""

    def __init__(self):
        self.bytes = 0
        self.transfers = 0

    def command(self, *cmd):
        self.transfers += 1
        self.bytes += 1 + len(cmd)

    def data(self, data):
        self.transfers += 1
        self.bytes += 1 + len(data)

    def cleanup(self):
        pass


def main():
    fps = int(sys.argv[1]) if len(sys.argv) > 1 else 15
    buses = [CountingSerial(), CountingSerial()]
    panels = [ssd1306(bus, width=128, height=64) for bus in buses]
    for panel in panels:
        # The panels stay as they are when the program ends, as they would on a real bus.
        panel.persist = True
    interval = 1.0 / fps
    frames = 0
    due = time.monotonic()
    try:
        while True:
            for panel in panels:
                with canvas(panel) as draw:
                    draw.text((0, 21), "Offline!", fill="white")
            frames += 1
            due += interval
            delay = due - time.monotonic()
            if delay > 0:
                time.sleep(delay)
            else:
                due = time.monotonic()  # late: missed frames are not made up
    except KeyboardInterrupt:
        pass
    print(f"bus_bytes {sum(b.bytes for b in buses)} "
          f"transfers {sum(b.transfers for b in buses)} frames {frames}", flush=True)


if __name__ == "__main__":
    main()
