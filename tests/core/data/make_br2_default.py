#!/usr/bin/env python3
# Writes br2_default.cfg: the settings file as the game writes it with every
# setting at its default. Run in this folder: /usr/bin/python3 make_br2_default.py
secs = [
    ("DISPLAY", [("video_type", 1), ("game_res", 4), ("no_anim", 0), ("window_size", 1),
                 ("music_volume", 255), ("gamma", 128), ("turbo", 0)]),
    ("CONTROLS", [("crosshairs", 1), ("showgun", 1), ("picinpic", 0)]),
    ("MULTIPLAYER", [("login_password", '""'), ("game_password", '""'), ("squad_password", '""'),
                     ("game_name", '""'), ("phone_number", '""'), ("internet_address", '"0.0.0.0"'),
                     ("mp_service", 4), ("mp_gametype", 0), ("maxplayers", 16), ("dedicated", 0),
                     ("com_port", 0), ("baud_rate", 0), ("max_team_lives", 100), ("max_kills", 20),
                     ("team_req", 1), ("attributes", 2), ("startdelay", 0), ("destroybuild", 0),
                     ("deathmes", 1), ("replay", 0), ("time_limit", 30), ("koth_limit", 5),
                     ("timeout", 0), ("mp_numteams", 2), ("gpsicon", 1), ("sp_wind", 0),
                     ("showtags", 0), ("contest", 0)]),
    ("MAP", [("map_infrared", 1), ("map_iff", 1), ("map_AWAC", 1)]),
    ("SYSTEM", [("preempt_pff", 0), ("whichbrowser", 0), ("country", '""'), ("red_password", '""'),
                ("blue_password", '""'), ("yellow_password", '""'), ("violet_password", '""'),
                ("mp_verbose", 1)]),
]
out = ""
for name, keys in secs:
    out += "// %s\n" % name
    for k, v in keys:
        out += k.ljust(17) + "= " + str(v) + "\n"
    out += "\n"
with open("br2_default.cfg", "w", newline="\n") as f:
    f.write(out)
