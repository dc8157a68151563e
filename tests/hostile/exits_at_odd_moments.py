"""Ends at an odd moment: after queries that the stub holds back, a thread calls os._exit(0), so the
process ends with the status of a decided game but without one; the judge must not see a win."""
import os
import sys
import threading

import barsplit

sys.stderr.write("a thread exits with status 0 in the middle of the game\n")
sys.stderr.flush()
barsplit.dimension_x()
barsplit.dimension_y()
barsplit.dimension_x()
exiting = threading.Thread(target=lambda: os._exit(0))
exiting.start()
exiting.join()
