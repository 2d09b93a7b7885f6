-- A sound server for tests, without a session bus: what needs one stays off (wireplumber quits
-- when one of these cannot reach the bus), and so do the real devices.
default_access.properties["enable-flatpak-portal"] = false
alsa_monitor.enabled = false
v4l2_monitor.enabled = false
libcamera_monitor.enabled = false
