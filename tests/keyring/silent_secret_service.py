#!/usr/bin/python3
"""A Secret Service that holds its name on the session bus and never answers a call, as a
keyring waiting on a prompt nobody sees. Prints "ready" once the name is held."""
import sys

import dbus
import dbus.lowlevel
import dbus.mainloop.glib
from gi.repository import GLib

dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
unanswered = []  # kept to the end, so that no reply ever goes out


def swallow(_connection, message):
    if message.get_type() != dbus.lowlevel.MESSAGE_TYPE_METHOD_CALL:
        return dbus.lowlevel.HANDLER_RESULT_NOT_YET_HANDLED
    unanswered.append(message)
    return dbus.lowlevel.HANDLER_RESULT_HANDLED


bus.add_message_filter(swallow)
if bus.request_name("org.freedesktop.secrets", dbus.bus.NAME_FLAG_DO_NOT_QUEUE) != \
        dbus.bus.REQUEST_NAME_REPLY_PRIMARY_OWNER:
    sys.exit("org.freedesktop.secrets is already held")
print("ready", flush=True)
GLib.MainLoop().run()
