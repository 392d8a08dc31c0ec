"""Enters a new user and mount namespace in which root is root over every id
(the identity map), and execs the command given. The map must be written
from outside the namespace, so a child writes it; the process itself stays
the same one throughout, so that signals and the exit status pass straight
through. (util-linux's unshare --map-users would need newuidmap.)

    enter_user_namespace.py COMMAND [ARGUMENT]...
"""
import ctypes
import os
import sys

CLONE_NEWUSER, CLONE_NEWNS = 0x10000000, 0x00020000
libc = ctypes.CDLL(None, use_errno=True)
parent = os.getpid()
ready, go = os.pipe()
child = os.fork()
if child == 0:
    os.close(go)
    if os.read(ready, 1) != b"u":
        os._exit(1)
    for name in ("uid_map", "gid_map"):
        with open("/proc/%d/%s" % (parent, name), "w") as map_file:
            map_file.write("0 0 4294967295\n")
    os._exit(0)
os.close(ready)
if libc.unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0:
    sys.exit("enter_user_namespace.py: no user namespace: " + os.strerror(ctypes.get_errno()))
os.write(go, b"u")
os.close(go)
if os.waitpid(child, 0)[1] != 0:
    sys.exit("enter_user_namespace.py: the user namespace could not be given its ids")
os.execvp(sys.argv[1], sys.argv[1:])
