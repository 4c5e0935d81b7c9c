#!/usr/bin/env python3
"""A StatusNotifierWatcher stand-in with one host, for the desktop tests.

It takes the watcher's name on the session bus, accepts item registrations and then acts as the
panel would: reads the item's properties, reads its dbusmenu layout, activates the item and clicks
menu entries. It speaks JSON lines: events and replies on stdout ({"event": ...} or
{"id": n, "result": ...} / {"id": n, "error": ...}), requests on stdin ({"id": n, "op": ...}).
"""

import json
import sys

from gi.repository import Gio, GLib

WATCHER = "org.kde.StatusNotifierWatcher"
WATCHER_XML = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg name="service" type="s"/></signal>
  </interface>
</node>
"""

bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
items = []  # [(bus name, object path)]
loop = GLib.MainLoop()


def jsonable(value):
    # Pixel data is reported by its length only.
    if isinstance(value, (bytes, bytearray)):
        return {"bytes": len(value)}
    if isinstance(value, (list, tuple)):
        if value and all(isinstance(v, int) for v in value) and len(value) > 64:
            return {"bytes": len(value)}
        return [jsonable(v) for v in value]
    if isinstance(value, dict):
        return {k: jsonable(v) for k, v in value.items()}
    return value


def say(message):
    sys.stdout.write(json.dumps(jsonable(message), ensure_ascii=False) + "\n")
    sys.stdout.flush()


def on_watcher_call(connection, sender, path, interface, method, params, invocation):
    if method == "RegisterStatusNotifierItem":
        (service,) = params.unpack()
        # An item names itself by its bus name, or by its object path on the sender's connection.
        name, item_path = (sender, service) if service.startswith("/") else (service, "/StatusNotifierItem")
        items.append((name, item_path))
        invocation.return_value(None)
        connection.emit_signal(None, "/StatusNotifierWatcher", WATCHER, "StatusNotifierItemRegistered",
                               GLib.Variant("(s)", (service,)))
        say({"event": "registered", "service": service, "sender": sender})
    else:
        invocation.return_value(None)


def on_watcher_property(connection, sender, path, interface, name):
    if name == "RegisteredStatusNotifierItems":
        return GLib.Variant("as", [n for n, _ in items])
    if name == "IsStatusNotifierHostRegistered":
        return GLib.Variant("b", True)
    if name == "ProtocolVersion":
        return GLib.Variant("i", 0)
    return None


def call(name, path, interface, method, params, reply_type=None):
    reply = bus.call_sync(name, path, interface, method, params,
                          GLib.VariantType(reply_type) if reply_type else None,
                          Gio.DBusCallFlags.NONE, 5000, None)
    return reply.unpack() if reply is not None else None


def item_property(prop):
    name, path = items[-1]
    (value,) = call(name, path, "org.freedesktop.DBus.Properties", "Get",
                    GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", prop)), "(v)")
    return value


def flatten(node):
    entry_id, props, children = node
    return {"id": entry_id, "type": props.get("type", "standard"), "label": props.get("label"),
            "enabled": props.get("enabled", True), "children": [flatten(c) for c in children]}


def menu_layout():
    name, _ = items[-1]
    menu = item_property("Menu")
    _revision, root = call(name, menu, "com.canonical.dbusmenu", "GetLayout",
                           GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))")
    return flatten(root)["children"]


def handle(request):
    op = request["op"]
    if not items:
        raise RuntimeError("no item has registered")
    name, path = items[-1]
    if op == "get":
        return item_property(request["prop"])
    if op == "activate":
        call(name, path, "org.kde.StatusNotifierItem", "Activate", GLib.Variant("(ii)", (10, 10)))
        return None
    if op == "layout":
        return menu_layout()
    if op == "click":
        entry = next(e for e in menu_layout() if e["label"] == request["label"])
        menu = item_property("Menu")
        call(name, menu, "com.canonical.dbusmenu", "Event",
             GLib.Variant("(isvu)", (entry["id"], "clicked", GLib.Variant("i", 0), 0)))
        return entry["id"]
    raise RuntimeError("unknown op " + op)


def on_stdin(channel, condition):
    line = sys.stdin.readline()
    if not line:
        loop.quit()
        return False
    request = json.loads(line)
    try:
        say({"id": request["id"], "result": handle(request)})
    except Exception as failure:  # every request gets an answer
        say({"id": request["id"], "error": str(failure)})
    return True


node = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML)
bus.register_object("/StatusNotifierWatcher", node.interfaces[0], on_watcher_call, on_watcher_property, None)
Gio.bus_own_name_on_connection(bus, WATCHER, Gio.BusNameOwnerFlags.DO_NOT_QUEUE,
                               lambda *_: say({"event": "ready"}),
                               lambda *_: (say({"event": "lost"}), loop.quit()))
GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT,
                  GLib.IOCondition.IN | GLib.IOCondition.HUP, on_stdin)
loop.run()
