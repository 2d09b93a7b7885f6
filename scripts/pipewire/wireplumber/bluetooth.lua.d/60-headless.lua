-- No session bus, no Bluetooth: see main.lua.d/60-headless.lua.
bluez_monitor.enabled = false
