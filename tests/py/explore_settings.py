"""The settings the state explorer drives over SCPI and reads back: each
query of the snapshot with the state it answers in, and each setting with
the values a user sends, what it must read back and what else it may move."""
import math

from hypothesis import strategies as st


class Query:
    """A query of the snapshot; `when(snapshot so far)` tells whether it
    answers in that state (a query that answers nothing would time out)."""

    def __init__(self, key, text, when=None):
        self.key, self.text, self.when = key, text, when


def _main_mode(s):
    return s.get("TIM:MODE") == "MAIN"


def _window_mode(s):
    return s.get("TIM:MODE") == "WINDow"


def _level_source(s):
    return s.get("TRIG:SOUR") in ("CHANnel1", "CHANnel2")


SNAPSHOT = [Query(f"CHAN{n}:{k}", f":CHANnel{n}:{q}?") for n in (1, 2)
            for k, q in (("SCAL", "SCALe"), ("OFFS", "OFFSet"), ("COUP", "COUPling"), ("BWL", "BWLimit"),
                         ("DISP", "DISPlay"), ("INV", "INVert"), ("PROB", "PROBe"), ("VERN", "VERNier"))] + [
    Query("TIM:MODE", ":TIMebase:MODE?"),
    Query("TIM:SCAL", ":TIMebase:SCALe?"),
    Query("TIM:OFFS", ":TIMebase:OFFSet?", _main_mode),
    Query("TIM:WIND:SCAL", ":TIMebase:WINDow:SCALe?", _window_mode),
    Query("TIM:WIND:OFFS", ":TIMebase:WINDow:OFFSet?", _window_mode),
    Query("TIM:HOLD", ":TIMebase:HOLDoff?"),
    Query("TIM:INDP", ":TIMebase:INDPendent?"),
    Query("DISP:TYPE", ":DISPlay:TYPE?"),
    Query("DISP:FORM", ":DISPlay:FORMat?"),
    Query("DISP:GRAD", ":DISPlay:GRAD:TIME?"),
    Query("DISP:WAVE", ":DISPlay:WAVE:BRIGhtness?"),
    Query("DISP:GRID", ":DISPlay:GRID:BRIGhtness?"),
    Query("DISP:COLOR", ":DISPlay:COLOR?"),
    Query("ACQ:TYPE", ":ACQuire:TYPE?"),
    Query("ACQ:AVER", ":ACQuire:AVERages:COUNt?"),
    Query("ACQ:DEPT", ":ACQuire:MEMory:DEPTh?"),
    Query("TRIG:MODE", ":TRIGger:MODE?;:SBUS:MODE?"),  # one of the two answers: an analog or a bus type
    Query("TRIG:SWE", ":TRIGger:SWEep?"),
    Query("TRIG:SOUR", ":TRIGger:SOURce?"),
    Query("TRIG:COUP", ":TRIGger:COUPling?"),
    Query("TRIG:SLOP", ":TRIGger:EDGE:SLOPe?"),
    Query("TRIG:LEV", ":TRIGger:LEVel?", _level_source),
    Query("MATH:MODE", ":FUNCtion:MATH:MODE?"),
    Query("MATH:OPER", ":FUNCtion:OPERation?"),
    Query("FILT:TYPE", ":FUNCtion:FILTer:TYPE?"),
    Query("FILT:HIGH", ":FUNCtion:FILTer:FREQuency:HIGH?"),
    Query("FILT:LOW", ":FUNCtion:FILTer:FREQuency:LOW?"),
    Query("FFT:WIND", ":FUNCtion:FFT:WINDow?"),
    Query("CURS:TYPE", ":CURSor:TYPE?"),
    Query("CURS:MODE", ":CURSor:MODE?"),
    Query("CURS:SOUR", ":CURSor:SOURce?"),
    Query("CURS:A", ":CURSor:CURA?"),
    Query("CURS:B", ":CURSor:CURB?"),
    Query("MATH:EXPR", ":FUNCtion:EXPRession?"),
    Query("MEAS:SOUR", ":MEASure:SOURce?"),
    Query("LANG", ":SYSTem:LANGuage?"),
    Query("RUN", ":KEY:RS:LED?"),  # 1 running, 2 stopped
    # CH2's own time base in multi-scope (otherwise it follows the common one).
    Query("TIM:SCAL2", ":TIMebase2:SCALe?", lambda s: s.get("TIM:INDP") == 1.0),
    # The bus trigger patterns, each answering while its qualifier uses it.
    Query("I2C:QUAL", ":SBUS:I2C:QUALifier?"),
    Query("I2C:ADDR", ":SBUS:I2C:ADDRess?", lambda s: s.get("I2C:QUAL") in ("ADDRess", "ADATA")),
    Query("I2C:DATA", ":SBUS:I2C:DATA?", lambda s: s.get("I2C:QUAL") in ("DATA", "ADATA")),
    Query("CAN:QUAL", ":SBUS:CAN:QUALifier?"),
    Query("CAN:ID", ":SBUS:CAN:ID?", lambda s: s.get("CAN:QUAL") in ("ID", "IDDATA")),
    Query("CAN:DATA", ":SBUS:CAN:DATA?", lambda s: s.get("CAN:QUAL") in ("DATA", "IDDATA")),
    Query("LIN:QUAL", ":SBUS:LIN:QUALifier?"),
    Query("LIN:ID", ":SBUS:LIN:ID?", lambda s: s.get("LIN:QUAL") in ("ID", "IDDATA")),
    Query("LIN:DATA", ":SBUS:LIN:DATA?", lambda s: s.get("LIN:QUAL") in ("DATA", "IDDATA")),
    Query("SPI:QUAL", ":SBUS:SPI:QUALifier?"),
    Query("SPI:DATA", ":SBUS:SPI:DATA?", lambda s: s.get("SPI:QUAL") == "IDLEDATA"),
]

# The defaults of a first start, as *RST and DEFAULT give them back.
DEFAULTS = {
    "CHAN1:SCAL": 1.0, "CHAN2:SCAL": 1.0, "CHAN1:OFFS": 0.0, "CHAN2:OFFS": 0.0, "CHAN1:COUP": "DC",
    "CHAN2:COUP": "DC", "CHAN1:BWL": "0", "CHAN2:BWL": "0", "CHAN1:DISP": "1", "CHAN2:DISP": "0", "CHAN1:INV": "0",
    "CHAN2:INV": "0", "CHAN1:PROB": "1X", "CHAN2:PROB": "1X", "CHAN1:VERN": "0", "CHAN2:VERN": "0",
    "TIM:MODE": "MAIN", "TIM:SCAL": 1e-6, "TIM:OFFS": 0.0, "TIM:HOLD": 1e-7, "TIM:INDP": "0", "DISP:TYPE": "YT",
    "DISP:FORM": "VECTors", "DISP:GRAD": "MINimum", "DISP:WAVE": "50", "DISP:GRID": "50", "DISP:COLOR": "0",
    "ACQ:TYPE": "NORMal", "ACQ:DEPT": "AUTO", "TRIG:MODE": "EDGE", "TRIG:SWE": "AUTO",
    "TRIG:SOUR": "CHANnel1", "TRIG:COUP": "DC", "TRIG:SLOP": "POSitive", "TRIG:LEV": 0.0, "MATH:MODE": "MATH",
    "MATH:OPER": "ADD", "FILT:TYPE": "LP", "FFT:WIND": "HAMMing", "CURS:TYPE": "CLOSe", "CURS:MODE": "INDependent",
    "CURS:SOUR": "CHANnel1", "MEAS:SOUR": "CHANnel1",
}


def normal(answer):
    """An answer as compared: a number as a float, a text stripped."""
    text = answer.strip()
    try:
        return float(text)
    except ValueError:
        return text


def on(snapshot, key):
    """A switch's answer in a snapshot is on (numbers are kept as floats)."""
    return snapshot.get(key) in (1.0, "1", "ON")


def same(a, b):
    if isinstance(a, float) and isinstance(b, float):
        return a == b or abs(a - b) <= 1e-9 * max(abs(a), abs(b))
    return a == b


STEPS_125 = [m * 10.0 ** e for e in range(-9, 4) for m in (1, 2, 5)]


def nearest_125(asked, low, high):
    """The 1-2-5 step nearest `asked` in proportion, within [low, high]."""
    steps = [v for v in STEPS_125 if low * (1 - 1e-9) <= v <= high * (1 + 1e-9)]
    return min(steps, key=lambda v: abs(math.log(v / asked)))


def probe_ratio(text):
    return float(str(text).rstrip("X"))


class Setting:
    """A setting sent as `command.format(value)`.

    values: the strategy of the values a user sends; query: the snapshot key
    it reads back as; expect(value, before) -> the answer it must read back
    (None: not checked), given the snapshot before; refused(value, before) ->
    True when the instrument must refuse it; affects: further snapshot keys
    it may move (a prefix ends with '*')."""

    def __init__(self, name, command, values, query=None, expect=None, refused=None, affects=(), when=None):
        self.name, self.command, self.values, self.query = name, command, values, query
        self.expect = expect or (lambda value, before: normal(str(value)))
        self.refused = refused or (lambda value, before: False)
        self.affects = tuple(affects) + ((query,) if query else ())
        self.when = when or (lambda before: True)

    def __repr__(self):
        return self.name


def _choice(name, command, query, choices, answers=None, **kw):
    answers = answers or {}
    return Setting(name, command, st.sampled_from(choices), query,
                   expect=lambda v, b: answers.get(v, v), **kw)


def _onoff(name, command, query, **kw):
    return Setting(name, command, st.sampled_from(["ON", "OFF", "1", "0"]), query,
                   expect=lambda v, b: "1" if v in ("ON", "1") else "0", **kw)


def _bus_pattern(name, command, query, qualifier, uses, patterns):
    """A pattern of bits in quotes: read back as sent while its qualifier
    (`uses`) takes it (None: not checked where the length in force may cut
    or pad it), refused otherwise."""
    return Setting(name, command + ' "{}"', st.sampled_from(patterns), query, expect=lambda v, b: None,
                   refused=lambda v, b: b.get(qualifier) not in uses)


def _vdiv(n):
    def expect(v, b):
        if on(b, f"CHAN{n}:VERN"):
            return None  # fine steps between the ranges
        ratio = probe_ratio(b.get(f"CHAN{n}:PROB", "1X"))
        return nearest_125(v, 0.001 * ratio, 20.0 * ratio)

    # Volts a division at the probe tip, a few of them between the ranges.
    values = st.sampled_from([0.002, 0.005, 0.01, 0.05, 0.1, 0.2, 0.3, 0.5, 0.7, 1.0, 2.0, 5.0, 10.0, 20.0])
    return Setting(f"CH{n} V/div", f":CHANnel{n}:SCALe {{:g}}", values, f"CHAN{n}:SCAL", expect=expect,
                   affects=(f"CHAN{n}:OFFS", "TRIG:LEV", f"CHAN{n}:VERN"))


def _offset(n):
    values = st.sampled_from([-3.0, -1.0, -0.5, -0.2, 0.0, 0.2, 0.4, 1.0, 2.5])

    def expect(v, b):
        return None  # taken in whole codes and held at the range's limit: see offset_codes

    return Setting(f"CH{n} offset", f":CHANnel{n}:OFFSet {{:g}}", values, f"CHAN{n}:OFFS", expect=expect,
                   affects=("TRIG:LEV",))


def _probe(n):
    return Setting(f"CH{n} probe", f":CHANnel{n}:PROBe {{}}", st.sampled_from(["1X", "10X", "100X", "0.1X"]),
                   f"CHAN{n}:PROB", affects=(f"CHAN{n}:SCAL", f"CHAN{n}:OFFS", "TRIG:LEV"))


def _timebase():
    values = st.sampled_from([5e-9, 2e-8, 1e-7, 5e-7, 1e-6, 2e-6, 1e-5, 3e-5, 1e-4, 2e-4, 1e-3, 5e-3, 2e-2, 0.1,
                              0.2])

    def expect(v, b):
        # X-Y and a serial-bus trigger hold a slower number at the slowest real-time time base.
        held = b.get("DISP:TYPE") == "XY12" or b.get("TRIG:MODE") in BUS_TYPES
        return nearest_125(v, 1e-9, SLOWEST_REAL_TIME if held else 1000.0)

    return Setting("time base", ":TIMebase:SCALe {:g}", values, "TIM:SCAL", expect=expect,
                   refused=_past_independent_limit,
                   affects=("TIM:OFFS", "TIM:WIND:*", "ACQ:TYPE", "ACQ:AVER", "TIM:MODE", "FILT:*"))


SLOWEST_REAL_TIME = 0.02  # s/div; independent time bases go no slower: a slower number is refused
BUS_TYPES = ("RS232", "I2C", "SPI", "CAN", "LIN")  # the serial-bus trigger types


def _past_independent_limit(v, b):
    return b.get("TIM:INDP") == 1.0 and v > SLOWEST_REAL_TIME * (1 + 1e-9)


def _time_offset():
    values = st.sampled_from([-2e-3, -1e-5, -3e-7, 0.0, 2e-7, 1e-6, 2e-4, 1e-3, 0.5])

    def expect(v, b):
        return None  # taken in whole screen points and clamped: see near_offset

    # A running roll has no trigger: no offset to set (a stopped one is panned).
    return Setting("time offset", ":TIMebase:OFFSet {:g}", values, "TIM:OFFS", expect=expect, when=_main_mode,
                   refused=lambda v, b: rolls(b) and b.get("RUN") != 2.0)


ROLL_FROM = 0.05  # s/div: the auto sweep rolls from here


def rolls(b):
    return b.get("TRIG:SWE") == "AUTO" and b.get("TIM:SCAL", 0) >= ROLL_FROM * (1 - 1e-9)


def _rolls_to_normal(mode, b):
    """AVERage asked while the auto sweep rolls gives NORMal."""
    return mode == "AVERage" and rolls(b) and b.get("ACQ:TYPE") == "NORMal"


def _zoom_scale():
    values = st.sampled_from([0.5, 0.2, 0.1, 0.05, 0.025])  # of the main time base

    def expect(v, b):
        return None

    return Setting("zoom scale", ":TIMebase:WINDow:SCALe {}", values, "TIM:WIND:SCAL", expect=expect,
                   when=_window_mode, affects=("TIM:WIND:OFFS",))


SETTINGS = [
    _vdiv(1), _vdiv(2), _offset(1), _offset(2), _probe(1), _probe(2),
    _choice("CH1 coupling", ":CHANnel1:COUPling {}", "CHAN1:COUP", ["DC", "AC", "GND"]),
    _choice("CH2 coupling", ":CHANnel2:COUPling {}", "CHAN2:COUP", ["DC", "AC", "GND"]),
    _onoff("CH1 bandwidth limit", ":CHANnel1:BWLimit {}", "CHAN1:BWL"),
    _onoff("CH2 bandwidth limit", ":CHANnel2:BWLimit {}", "CHAN2:BWL"),
    _onoff("CH1 invert", ":CHANnel1:INVert {}", "CHAN1:INV", affects=("TRIG:LEV", "CHAN1:OFFS")),
    _onoff("CH2 invert", ":CHANnel2:INVert {}", "CHAN2:INV", affects=("TRIG:LEV", "CHAN2:OFFS")),
    _onoff("CH1 vernier", ":CHANnel1:VERNier {}", "CHAN1:VERN", affects=("CHAN1:SCAL",)),
    _onoff("CH2 vernier", ":CHANnel2:VERNier {}", "CHAN2:VERN", affects=("CHAN2:SCAL",)),
    _onoff("CH1 display", ":CHANnel1:DISPlay {}", "CHAN1:DISP",
           affects=("TRIG:SOUR", "TRIG:LEV", "MEAS:SOUR", "CURS:SOUR", "DISP:TYPE")),
    _onoff("CH2 display", ":CHANnel2:DISPlay {}", "CHAN2:DISP",
           affects=("TRIG:SOUR", "TRIG:LEV", "MEAS:SOUR", "CURS:SOUR", "DISP:TYPE", "TIM:INDP")),
    _timebase(),
    _choice("time mode", ":TIMebase:MODE {}", "TIM:MODE", ["MAIN", "WINDow"],
            affects=("TIM:OFFS", "TIM:WIND:*"),
            refused=lambda v, b: v != b.get("TIM:MODE") and (b.get("TIM:INDP") == 1.0 or b.get("DISP:TYPE") == "XY12"
                                                             or rolls(b))),
    _zoom_scale(), _time_offset(),
    _choice("display type", ":DISPlay:TYPE {}", "DISP:TYPE", ["YT", "XY12"],
            # X-Y refused with multi-scope and while the auto sweep rolls;
            # another format refused while stopped. X-Y takes 20 ms/div at most.
            refused=lambda v, b: v != b.get("DISP:TYPE") and (
                (v == "XY12" and (b.get("TIM:INDP") == 1.0 or rolls(b))) or b.get("RUN") == 2.0),
            affects=("TIM:MODE", "TIM:WIND:*", "TIM:OFFS", "TIM:SCAL", "FILT:*", "CURS:*", "CHAN1:DISP",
                     "CHAN2:DISP")),
    _choice("acquire mode", ":ACQuire:TYPE {}", "ACQ:TYPE", ["NORMal", "PEAKdetect", "HRESolution", "AVERage"],
            affects=("ACQ:AVER", "ACQ:DEPT"),
            # Another mode at STOP: "Invalid function at STOP!"
            refused=lambda v, b: b.get("RUN") == 2.0 and v != b.get("ACQ:TYPE") and not _rolls_to_normal(v, b)),
    _choice("averages", ":ACQuire:AVERages:COUNt {}", "ACQ:AVER", ["2", "4", "16", "64", "256"],
            # The count sets AVERage: another mode at STOP is refused.
            # (and refused while the auto sweep rolls)
            affects=("ACQ:TYPE",),
            refused=lambda v, b: rolls(b) or (b.get("RUN") == 2.0 and b.get("ACQ:TYPE") != "AVERage")),
    _choice("depth", ":ACQuire:MEMory:DEPTh {}", "ACQ:DEPT", ["7K", "70K", "AUTO"], affects=("ACQ:TYPE",),
            # "Invalid function at STOP!"; multi-scope keeps a depth of its own
            refused=lambda v, b: (b.get("RUN") == 2.0 or b.get("TIM:INDP") == 1.0) and v != b.get("ACQ:DEPT")),
    _choice("persistence", ":DISPlay:GRAD:TIME {}", "DISP:GRAD", ["MINimum", "100MS", "1S", "INFinite"]),
    _onoff("grading", ":DISPlay:COLOR {}", "DISP:COLOR"),
    _choice("dots", ":DISPlay:FORMat {}", "DISP:FORM", ["VECTors", "DOTS"]),
    Setting("wave brightness", ":DISPlay:WAVE:BRIGhtness {}", st.integers(1, 100), "DISP:WAVE",
            expect=lambda v, b: float(v)),
    Setting("grid brightness", ":DISPlay:GRID:BRIGhtness {}", st.integers(1, 100), "DISP:GRID",
            expect=lambda v, b: float(v)),
    _choice("trigger sweep", ":TRIGger:SWEep {}", "TRIG:SWE", ["AUTO", "NORMal", "SINGle"],
            affects=("RUN",)),  # a single sweep ends by itself
    _choice("trigger slope", ":TRIGger:EDGE:SLOPe {}", "TRIG:SLOP", ["POSitive", "NEGative"]),
    _choice("trigger coupling", ":TRIGger:COUPling {}", "TRIG:COUP", ["DC", "AC", "HF", "LF", "NOISE"],
            when=lambda b: b.get("TRIG:MODE") == "EDGE"),
    _choice("trigger source", ":TRIGger:SOURce {}", "TRIG:SOUR", ["CHANnel1", "CHANnel2"],
            when=lambda b: b.get("TRIG:MODE") == "EDGE", affects=("TRIG:LEV",)),
    _choice("trigger type", ":TRIGger:MODE {}", "TRIG:MODE", ["EDGE", "PULSe", "SLOPe", "RUNT", "WINDow"],
            affects=("TRIG:SOUR", "TRIG:COUP", "TRIG:LEV", "TRIG:SWE"),
            refused=lambda v, b: b.get("TIM:INDP") == 1.0 and v not in ("EDGE", "PULSe")),  # multi-scope's two
    Setting("trigger level", ":TRIGger:LEVel {:g}", st.sampled_from([-2.0, -0.5, -0.2, 0.0, 0.1, 0.3, 0.8, 1.5]),
            "TRIG:LEV", expect=lambda v, b: None, when=_level_source),
    Setting("hold-off", ":TIMebase:HOLDoff {:g}", st.sampled_from([1e-7, 1e-6, 1e-5, 1e-3]), "TIM:HOLD",
            expect=lambda v, b: float(v)),
    # The spectrum shown switches the cursors off (their source back to CH1).
    _choice("math mode", ":FUNCtion:MATH:MODE {}", "MATH:MODE", ["MATH", "FFT", "FILTer", "ADVance"],
            affects=("MATH:OPER", "CURS:TYPE", "CURS:SOUR"), refused=lambda v, b: b.get("TIM:INDP") == 1.0),  # even the type in force
    _choice("math operation", ":FUNCtion:OPERation {}", "MATH:OPER", ["ADD", "SUBTract", "MULTiply"],
            when=lambda b: b.get("MATH:MODE") == "MATH"),
    _choice("filter type", ":FUNCtion:FILTer:TYPE {}", "FILT:TYPE", ["LP", "HP", "BP", "BS"],
            affects=("FILT:HIGH", "FILT:LOW")),
    Setting("filter high", ":FUNCtion:FILTer:FREQuency:HIGH {}", st.sampled_from(["0", "1K", "2K", "100K"]),
            "FILT:HIGH", expect=lambda v, b: None, affects=("FILT:LOW",)),
    Setting("filter low", ":FUNCtion:FILTer:FREQuency:LOW {}", st.sampled_from(["0", "500", "2K", "50K"]),
            "FILT:LOW", expect=lambda v, b: None, affects=("FILT:HIGH",)),
    _choice("FFT window", ":FUNCtion:FFT:WINDow {}", "FFT:WIND", ["HAMMing", "BMAN", "RECTangular", "HANNing"]),
    _choice("cursor type", ":CURSor:TYPE {}", "CURS:TYPE", ["TIME", "AMPlitude", "CLOSe"],
            affects=("CURS:A", "CURS:B")),  # time lines and amplitude lines have their own positions
    _choice("cursor mode", ":CURSor:MODE {}", "CURS:MODE", ["INDependent", "TRACK"]),
    _choice("cursor source", ":CURSor:SOURce {}", "CURS:SOUR", ["CHANnel1", "CHANnel2"]),
    Setting("cursor A", ":CURSor:CURA {}", st.integers(-20, 720), "CURS:A", expect=lambda v, b: None),
    Setting("cursor B", ":CURSor:CURB {}", st.integers(-20, 720), "CURS:B", expect=lambda v, b: None),
    Setting("math expression", ":FUNCtion:EXPRession {}", st.sampled_from(["CH1*CH2", "CH1+CH2", "CH1-CH2"]),
            "MATH:EXPR"),
    _onoff("multi-scope", ":TIMebase:INDPendent {}", "TIM:INDP",
           # Switching is refused while stopped, in zoom and in X-Y; to the state in force it does nothing.
           refused=lambda v, b: (v in ("ON", "1")) != (b.get("TIM:INDP") == 1.0) and (
               b.get("RUN") == 2.0 or b.get("TIM:MODE") == "WINDow" or b.get("DISP:TYPE") == "XY12"),
           # Switched on, it switches math off: the math type back to arithmetic.
           affects=("TIM:*", "DISP:TYPE", "CHAN1:DISP", "CHAN2:DISP", "ACQ:*", "TRIG:*", "CURS:*", "FILT:*",
                    "MATH:MODE", "MATH:OPER")),
    _choice("measure source", ":MEASure:SOURce {}", "MEAS:SOUR", ["CHANnel1", "CHANnel2"]),
    Setting("time base 2", ":TIMebase2:SCALe {:g}", st.sampled_from([1e-6, 5e-5, 2e-4, 1e-3, 2e-2, 0.1, 0.5]),
            "TIM:SCAL2", expect=lambda v, b: nearest_125(v, 1e-9, SLOWEST_REAL_TIME),
            refused=_past_independent_limit, when=lambda b: b.get("TIM:INDP") == 1.0,
            affects=("ACQ:TYPE", "ACQ:AVER")),
    # The bus trigger patterns (kept through recalls, restarts and runs like
    # any setting): a qualifier that uses a pattern, and the pattern, refused
    # while its qualifier uses none.
    _choice("I2C qualifier", ":SBUS:I2C:QUALifier {}", "I2C:QUAL", ["STARt", "ADDRess", "DATA", "ADATA"],
            affects=("I2C:ADDR", "I2C:DATA")),
    _bus_pattern("I2C address", ":SBUS:I2C:ADDRess", "I2C:ADDR", "I2C:QUAL", ("ADDRess", "ADATA"),
                 ["1010000", "0000001", "1111111"]),
    _bus_pattern("I2C data", ":SBUS:I2C:DATA", "I2C:DATA", "I2C:QUAL", ("DATA", "ADATA"),
                 ["10100101", "00000001", "11110000"]),
    _choice("CAN qualifier", ":SBUS:CAN:QUALifier {}", "CAN:QUAL", ["START", "ID", "DATA", "IDDATA"],
            affects=("CAN:ID", "CAN:DATA")),
    _bus_pattern("CAN identifier", ":SBUS:CAN:ID", "CAN:ID", "CAN:QUAL", ("ID", "IDDATA"),
                 ["00100100011", "1X0101X1111", "11111111111"]),
    _bus_pattern("CAN data", ":SBUS:CAN:DATA", "CAN:DATA", "CAN:QUAL", ("DATA", "IDDATA"),
                 ["00010001", "1010X101", "11111111"]),
    _choice("LIN qualifier", ":SBUS:LIN:QUALifier {}", "LIN:QUAL", ["SYNC", "ID", "DATA", "IDDATA"],
            affects=("LIN:ID", "LIN:DATA")),
    _bus_pattern("LIN identifier", ":SBUS:LIN:ID", "LIN:ID", "LIN:QUAL", ("ID", "IDDATA"),
                 ["100001", "X00011", "111111"]),
    _bus_pattern("LIN data", ":SBUS:LIN:DATA", "LIN:DATA", "LIN:QUAL", ("DATA", "IDDATA"),
                 ["00010001", "1010X101", "11111111"]),
    _choice("SPI qualifier", ":SBUS:SPI:QUALifier {}", "SPI:QUAL", ["IDLE", "IDLEDATA"], affects=("SPI:DATA",)),
    _bus_pattern("SPI data", ":SBUS:SPI:DATA", "SPI:DATA", "SPI:QUAL", ("IDLEDATA",), ["1010", "X011", "0110"]),
]


def changed_outside(before, after, allowed):
    """Snapshot keys whose answer changed and that `allowed` does not cover."""
    def covered(key):
        return any(key == a or (a.endswith("*") and key.startswith(a[:-1])) for a in allowed)

    keys = set(before) | set(after)
    return sorted(k for k in keys if not covered(k) and not same(before.get(k), after.get(k)))


# --- the pass/fail test ---------------------------------------------------------------------------
# Read back as PF:ENAB and PF:OPER (queries appended to SNAPSHOT). Switching
# the test on is refused in X-Y, multi-scope and roll and with its reference
# channel (CH1) off; once on, it keeps the layout of its mask: zoom and a
# rolling time base are refused, and so is X-Y while it runs.
SNAPSHOT += [Query("PF:ENAB", ":PF:ENABle?"), Query("PF:OPER", ":PF:OPERate?"), Query("REC:ENAB", ":RECord:ENABle?")]


def _pf_on(b):
    return b.get("PF:ENAB") == 1.0


def _pf_enable_refused(v, b):
    on = v in ("ON", "1")
    return on and not _pf_on(b) and (b.get("DISP:TYPE") == "XY12" or b.get("TIM:INDP") == 1.0 or rolls(b)
                                     or b.get("CHAN1:DISP") != 1.0)


SETTINGS += [
    _onoff("pass/fail enable", ":PF:ENABle {}", "PF:ENAB", refused=_pf_enable_refused,
           when=lambda b: b.get("MATH:MODE") != "FFT", affects=("PF:OPER", "RUN")),
    # A threshold no run reaches: the test never stops the acquisition by itself.
    _choice("pass/fail operate", ":PF:STOP:THReshold 30000;:PF:OPERate {}", "PF:OPER", ["RUN", "STOP"],
            when=_pf_on, refused=lambda v, b: v == "RUN" and b.get("CHAN1:DISP") != 1.0, affects=("RUN",)),
]


def _pass_fail_holds(setting, refused):
    before = setting.refused
    setting.refused = lambda v, b: before(v, b) or refused(v, b)


for _s in SETTINGS:
    if _s.name == "time mode":
        _pass_fail_holds(_s, lambda v, b: v != b.get("TIM:MODE") and _pf_on(b))
    elif _s.name == "time base":
        _pass_fail_holds(_s, lambda v, b: _pf_on(b) and b.get("TRIG:SWE") == "AUTO" and v >= ROLL_FROM * (1 - 1e-9))
    elif _s.name == "display type":
        _pass_fail_holds(_s, lambda v, b: v != b.get("DISP:TYPE") and b.get("PF:OPER") == "RUN")
    elif _s.name in ("multi-scope", "math mode"):
        _when = _s.when
        _s.when = lambda b, _when=_when: _when(b) and not _pf_on(b)
    elif _s.name in ("trigger sweep", "trigger type"):
        # An auto sweep at a slow time base would roll.
        _when = _s.when
        _s.when = lambda b, _when=_when: _when(b) and not (_pf_on(b) and b.get("TIM:SCAL", 0) >= ROLL_FROM * (1 - 1e-9))
