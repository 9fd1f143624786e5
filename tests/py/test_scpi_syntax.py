#!/usr/bin/env python3
"""How the instrument reads what a script sends, over VXI-11 with pyvisa-py:
the case of headers, whole numbers in every IEEE 488.2 decimal form, a second
parameter where one is taken, several commands and queries in one message,
the common commands there are and those there are not, the clock's date
fields, and setup blocks and messages the instrument cannot take. A refused
command leaves its error in SYSTem:ERRor? and changes nothing.

Usage: python3 test_scpi_syntax.py --build <builddir>
"""
import sys

try:
    import pyvisa  # noqa: F401 - run_cases opens the sessions with it
except ImportError:
    from scope_support import system_python_or_exit

    system_python_or_exit("python3-pyvisa-py")

from scope_support import NO_ERROR, drain_errors, opc_done
from test_vxi11 import open_instr, run_cases

UNDEFINED_HEADER = "-113,"
BAD_PARAMETER = "72,"
LOAD_FAILED = "13,"
TOO_MUCH_DATA = "-223,"
MESSAGE_LIMIT = 65536  # the longest message a transport hands to the engine


class Link:
    """One session with the helpers the cases share."""

    def __init__(self, rm):
        self.s = open_instr(rm)

    def ask(self, query):
        return self.s.query(query).strip()

    def errors(self):
        return drain_errors(self.ask)

    def refused(self, command, query, code=BAD_PARAMETER):
        """`command` leaves one error `code` and `query` answers as before
        (a transport that refuses the write itself may also say so)."""
        before = self.ask(query)
        try:
            self.s.write(command)
        except pyvisa.errors.VisaIOError:
            assert code == TOO_MUCH_DATA, command
        errors = self.errors()
        assert len(errors) == 1 and errors[0].startswith(code), (command, errors)
        assert self.ask(query) == before, (command, before)

    def close(self):
        self.s.close()


def case(body):
    def run(rm):
        link = Link(rm)
        try:
            assert link.errors() == [], "errors left from before"
            body(link)
        finally:
            link.close()

    run.__name__ = body.__name__
    return run


@case
def header_case(link):
    # A level whole in any case, or its short form in upper case.
    want = link.ask("CHANnel1:SCALe?")
    for header in ("CHAN1:SCAL?", "channel1:scale?", "CHANNEL1:SCALE?", "Channel1:SCAL?"):
        assert link.ask(header) == want, header
    assert link.errors() == []
    # A short form in lower case (or mixed) is no header the instrument knows.
    for header in ("chan1:scal?", "CHAN1:Scal?"):
        link.s.write(header)
        errors = link.errors()
        assert len(errors) == 1 and errors[0].startswith(UNDEFINED_HEADER), (header, errors)


@case
def whole_numbers_in_every_decimal_form(link):
    for text, value in (("5.0E+01", 50), ("+40.", 40), ("300e-1", 30), ("2.5e1", 25), (" 60 ", 60)):
        link.s.write("DISPlay:GRID:BRIGhtness %s" % text)
        assert link.ask("DISPlay:GRID:BRIGhtness?") == str(value), text
    link.s.write("WAVeform:POINts 1.0E+03")
    assert link.ask("WAVeform:POINts?") == "1000"
    link.s.write("SYSTem:BRIGhtness 9.0E+01")
    assert link.ask("SYSTem:BRIGhtness?") == "90"
    for text in ("6.4E1", "+64", "64.", "640e-1"):
        link.s.write("ACQuire:AVERages:COUNt 16")
        link.s.write("ACQuire:AVERages:COUNt %s" % text)
        assert link.ask("ACQuire:AVERages:COUNt?") == "64", text
    link.s.write("ACQuire:TYPE NORMal")
    # A time with its unit, a blank between them or not, is that time.
    for text, seconds in (("1 us", 1e-6), ("2us", 2e-6), ("3E-6 S", 3e-6), ("0.000004", 4e-6), ("5 US", 5e-6)):
        link.s.write("TIMebase:HOLDoff %s" % text)
        got = float(link.ask("TIMebase:HOLDoff?"))
        assert abs(got - seconds) < 1e-12, (text, got)
    # Volts with their unit: at 1 V/div a level code is 40 mV.
    for text in ("500mV", "500 mV", "0.5V", "5E-1"):
        link.s.write("TRIGger:LEVel 0")
        link.s.write("TRIGger:LEVel %s" % text)
        got = float(link.ask("TRIGger:LEVel?"))
        assert abs(got - 0.5) <= 0.02 + 1e-9, (text, got)
    link.s.write("TRIGger:LEVel 0")
    assert link.errors() == []
    # A fraction, a unit, or no number where a whole number is asked for.
    for text in ("1.5", "45x", "0x20", "inf", "E5", "."):
        link.refused("DISPlay:GRID:BRIGhtness %s" % text, "DISPlay:GRID:BRIGhtness?")
    link.refused("WAVeform:POINts 2.505e2", "WAVeform:POINts?")


@case
def a_second_parameter_is_refused(link):
    link.s.write("CHANnel1:SCALe 1")
    opc_done(link.s)
    link.refused("CHANnel1:SCALe 1 2 3", "CHANnel1:SCALe?")
    link.refused("CHANnel1:SCALe 0.5 2", "CHANnel1:SCALe?")
    link.refused("DISPlay:GRID:BRIGhtness 40 41", "DISPlay:GRID:BRIGhtness?")
    link.refused("WAVeform:POINts 100,200", "WAVeform:POINts?")


@case
def queries_in_one_message_answer_together(link):
    link.s.write("CHANnel1:SCALe 1;:CHANnel2:SCALe 2")
    opc_done(link.s)
    one, two = link.ask("CHANnel1:SCALe?"), link.ask("CHANnel2:SCALe?")
    parts = lambda query: [p.strip() for p in link.ask(query).split(";")]  # noqa: E731
    assert parts("CHANnel1:SCALe?;:CHANnel2:SCALe?") == [one, two]
    # A header without ':' continues the path of the one before.
    assert parts("CHANnel1:SCALe?;OFFSet?") == [one, link.ask("CHANnel1:OFFSet?")]
    link.s.write("DISPlay:GRID:BRIGhtness 30")
    # Setters in between act in their turn; only queries answer.
    assert link.ask("DISP:GRID:BRIG?;DISP:GRID:BRIG 20;DISP:GRID:BRIG?") == "30;20"
    assert link.ask("*IDN?;DISP:GRID:BRIG?").split(";")[1] == "20"
    # An unknown unit among them leaves its error; the others answer.
    assert link.ask("DISP:GRID:BRIG?;NOSuch:THINg?;DISP:GRID:BRIG?") == "20;20"
    errors = link.errors()
    assert len(errors) == 1 and errors[0].startswith(UNDEFINED_HEADER), errors
    # A message whose last unit is a setter still answers its queries.
    assert link.ask("DISP:GRID:BRIG?;DISP:GRID:BRIG 35") == "20"
    assert link.ask("DISP:GRID:BRIG?") == "35"


@case
def common_commands(link):
    assert link.ask("*IDN?").startswith("KOLVET Technologies,")
    assert link.ask("*OPC?") in ("0", "1")
    assert link.errors() == []
    # IEEE 488.2's others are not there: each an undefined header.
    for command in ("*CLS", "*ESE 1", "*ESE?", "*ESR?", "*STB?", "*SRE 1", "*SRE?", "*WAI", "*TST?"):
        link.s.write(command)
        errors = link.errors()
        assert len(errors) == 1 and errors[0].startswith(UNDEFINED_HEADER), (command, errors)


@case
def clock_fields(link):
    link.s.write("SYSTem:RTC 2030,7,11,10,20,0")
    opc_done(link.s)
    assert link.ask("SYSTem:RTC?").split(",")[:5] == ["2030", "7", "11", "10", "20"]
    assert link.errors() == []
    year = lambda: link.ask("SYSTem:RTC?").split(",")[0]  # noqa: E731
    for date in ("2038,1,20,0,0,0", "2100,3,1,0,0,0", "1,1,1,0,0,0", "-2026,1,1,0,0,0",
                 "1974,12,31,0,0,0", "2026,2,29,0,0,0", "2026,1,1", "2026,1,1,0", "2026,1,1,0,0",
                 "2026,1,1,0,0,0,0", "2026,1,1.5,0,0,0", "2026,1,1,0,0,x"):
        link.s.write("SYSTem:RTC %s" % date)
        errors = link.errors()
        assert len(errors) == 1 and errors[0].startswith(BAD_PARAMETER), (date, errors)
        assert year() == "2030", date
    # The last years the clock holds, in exponent form too.
    link.s.write("SYSTem:RTC 2.035E3,12,31,23,0,0")
    assert link.ask("SYSTem:RTC?").split(",")[:4] == ["2035", "12", "31", "23"]
    assert link.errors() == []


@case
def setup_blocks_and_long_messages(link):
    query = "DISPlay:GRID:BRIGhtness?"
    for block in ("#0", "#10", "#15hello", "#213" + "x" * 13):
        link.refused("SYSTem:SETup %s" % block, query, LOAD_FAILED)
    # A message longer than the engine takes is refused with its error.
    link.refused("DISPlay:GRID:BRIGhtness 70" + " " * MESSAGE_LIMIT, query, TOO_MUCH_DATA)
    assert link.ask(query) != "70"
    assert link.errors() == []


def main():
    return run_cases("scpi-syntax-py-", "", (
        header_case, whole_numbers_in_every_decimal_form, a_second_parameter_is_refused,
        queries_in_one_message_answer_together, common_commands, clock_fields,
        setup_blocks_and_long_messages))


if __name__ == "__main__":
    sys.exit(main())
