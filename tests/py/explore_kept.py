"""Sequences the state explorer found (shrunk by hypothesis) and that were
mended, replayed by test_explore.py: each a name and its steps, a step being
a rule of explore_machine.Explorer and its arguments, after the defaults
(*RST, CH1 a 1 kHz sine of 1 V, CH2 a 2 kHz sine of 0.5 V, running)."""
from explore_oracles import Signal

SEQUENCES = [
    ("*RST while stopped leaves no error",
     [("run_stop", {"how": ":STOP"}), ("reset", {})]),
    ("the setup read with no channel on leaves no error",
     [("set_vertical", {"pick": ("CH1 display", "0")}), ("setup_block", {})]),
    ("multi-scope switched on leaves no error (pass/fail giving way is no refusal)",
     [("set_vertical", {"pick": ("CH2 display", "1")}), ("set_horizontal", {"pick": ("multi-scope", "ON")})]),
    ("*RST ends multi-scope",
     [("set_vertical", {"pick": ("CH2 display", "1")}), ("set_horizontal", {"pick": ("multi-scope", "ON")}),
      ("reset", {})]),
    ("the averaging count refused at STOP changes nothing",
     [("run_stop", {"how": ":STOP"}), ("set_acquire", {"pick": ("averages", "2")}),
      ("set_acquire", {"pick": ("acquire mode", "PEAKdetect")})]),
    ("a restart keeps the time offset",
     [("set_horizontal", {"pick": ("time base", 2e-4)}), ("set_horizontal", {"pick": ("time offset", 2e-4)}),
      ("restart", {})]),
    ("RUN keeps a time offset set while stopped",
     [("run_stop", {"how": ":STOP"}), ("set_horizontal", {"pick": ("time offset", 0.5)}),
      ("run_stop", {"how": ":RUN"})]),
    ("a setup saved while stopped recalls its time offset",
     [("set_horizontal", {"pick": ("time offset", 0.5)}), ("run_stop", {"how": "KEY:RS"}), ("setup_block", {})]),
    ("a setup saved in X-Y recalls without an error",
     [("set_horizontal", {"pick": ("display type", "XY12")}), ("save_file", {"name": "a"}),
      ("recall_file", {"name": "a"})]),
    ("multi-scope switched off while off in zoom is no refusal",
     [("set_horizontal", {"pick": ("time mode", "WINDow")}), ("set_horizontal", {"pick": ("multi-scope", "0")})]),
    ("*RST while rolling leaves no error",
     [("set_horizontal", {"pick": ("time base", 0.2)}), ("reset", {})]),
    ("the display type in force sent while stopped is no refusal",
     [("run_stop", {"how": ":STOP"}), ("set_horizontal", {"pick": ("display type", "YT")})]),
    ("X-Y chosen in zoom ends zoom without an error",
     [("set_horizontal", {"pick": ("time mode", "WINDow")}), ("set_horizontal", {"pick": ("display type", "XY12")})]),
    ("a restart keeps what a recall set (the trigger slope shares its byte with other pages)",
     [("set_trigger", {"pick": ("trigger slope", "NEGative")}), ("set_cursor", {"pick": ("cursor mode", "TRACK")}),
      ("set_cursor", {"pick": ("cursor source", "CHANnel2")}), ("set_acquire", {"pick": ("depth", "70K")}),
      ("setup_block", {}), ("restart", {})]),
    ("a restart keeps what AUTO set",
     [("apply_signal", {"ch1": Signal("sine", 1e6, 3.0, -0.5), "ch2": Signal("dc", 2000.0, 0.5, 0.0)}),
      ("autoset", {}), ("restart", {})]),
    ("a restart keeps zoom entered before a roll time base",
     [("set_horizontal", {"pick": ("time mode", "WINDow")}), ("set_horizontal", {"pick": ("time base", 0.2)}),
      ("restart", {})]),
    ("X-Y chosen at a slow time base takes 20 ms/div; refused while it rolls",
     [("set_horizontal", {"pick": ("time base", 0.2)}), ("set_horizontal", {"pick": ("display type", "XY12")}),
      ("set_trigger", {"pick": ("trigger sweep", "NORMal")}), ("set_horizontal", {"pick": ("display type", "XY12")})]),
    ("the math type is refused in multi-scope",
     [("set_vertical", {"pick": ("CH2 display", "1")}), ("set_horizontal", {"pick": ("multi-scope", "ON")}),
      ("set_math", {"pick": ("math mode", "MATH")})]),
    ("a failed AUTO leaves the trigger source its menu holds, over a restart too",
     [("apply_signal", {"ch1": Signal("dc", 1000.0, 1.5, 0.3), "ch2": Signal("dc", 20000.0, 3.0, 0.0, 0.05)}),
      ("autoset", {}), ("restart", {})]),
    ("a deep record at a fast time base reads out the screen's window",
     [("apply_signal", {"ch1": Signal("sine", 100000.0, 1.0, 0.0), "ch2": Signal("sine", 2000.0, 0.5, 0.0)}),
      ("set_acquire", {"pick": ("depth", "70K")})]),
    ("after AUTO an untriggered second channel is no stopped screen (a running state of 3 is no stop)",
     [("apply_signal", {"ch1": Signal("sine", 1000.0, 0.5, 0.0), "ch2": Signal("sine", 50.0, 0.2, 0.0)}),
      ("autoset", {})]),
]

# Found and not yet explained (not replayed): at 0.2 V/div, 1 us/div, a
# 1 kHz sine, the screen shows channel-coloured pixels a few rows above the
# trace in about 100 columns (near the trigger level's row: a marker, its
# line, or a trace drawn at the scale before), while WAV:DATA? agrees with
# the applied signal; 0.1, 0.5 and 2 V/div hold.
OPEN = [
    ("a V/div set after *RST draws the trace at its own scale",
     [("reset", {}), ("set_vertical", {"pick": ("CH1 V/div", 0.3)})]),
]
