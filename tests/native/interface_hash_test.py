#!/usr/bin/env python3
"""The interface content hash follows the definition's meaning, not its layout.

    interface_hash_test.py <cfidl.py> <confera.cfidl>

Each case copies the definition into a temporary folder, edits the copy and
asks the generator for its hash (as the build does, through an argument
vector): a change to a type, an id or an order must change the hash, while
comments, whitespace and the grouping of the operations into areas must not.
"""

import os
import subprocess
import sys
import tempfile
import unittest

GENERATOR = None
DEFINITION = None


def replace_once(text, old, new):
    if text.count(old) != 1:
        raise AssertionError("expected exactly one %r in the definition" % old)
    return text.replace(old, new)


class InterfaceHash(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(DEFINITION, encoding="utf-8") as f:
            cls.original = f.read()
        cls.folder = tempfile.TemporaryDirectory()
        cls.original_hash = cls.hash_of(cls.original)

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    @classmethod
    def run_generator(cls, text):
        path = os.path.join(cls.folder.name, "confera.cfidl")
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return subprocess.run([sys.executable, GENERATOR, path, "hash"], capture_output=True, text=True, check=False)

    @classmethod
    def hash_of(cls, text):
        result = cls.run_generator(text)
        if result.returncode != 0:
            raise AssertionError("cfidl.py failed: " + result.stderr)
        return int(result.stdout.strip())

    def assert_each_refused(self, cases, word):
        # Each edit of the definition is refused with a message naming `word`.
        for name, edit in cases.items():
            with self.subTest(name):
                result = self.run_generator(edit(self.original))
                self.assertNotEqual(result.returncode, 0)
                self.assertIn(word, result.stderr)

    def assert_changes_hash(self, old, new):
        self.assertNotEqual(self.hash_of(replace_once(self.original, old, new)), self.original_hash)

    def test_a_field_type_changes_the_hash(self):
        self.assert_changes_hash("record Speaker { speakerId: int32", "record Speaker { speakerId: uint32")

    def test_an_optional_becoming_plain_changes_the_hash(self):
        self.assert_changes_hash("markPhrasesDone(meetingId: String, phraseId: String, hotwords: List<Hotword>?)",
                                 "markPhrasesDone(meetingId: String, phraseId: String, hotwords: List<Hotword>)")

    def test_an_operation_id_changes_the_hash(self):
        self.assert_changes_hash("op 71 reconnectNow(", "op 7 reconnectNow(")

    def test_reordering_two_enum_values_changes_the_hash(self):
        self.assert_changes_hash("enum ProxyMode { http socks5 off }", "enum ProxyMode { socks5 http off }")

    def test_moving_a_sink_changes_the_hash(self):
        self.assert_changes_hash("ragAsk(sink: sink<String>, sessionId: String,",
                                 "ragAsk(sessionId: String, sink: sink<String>,")

    def test_comments_and_whitespace_keep_the_hash(self):
        text = "# A leading remark.\n\n" + self.original
        text = replace_once(text, "record Hotword { word: String  weight: int32 }",
                            "record Hotword {\n    word: String   # the word or name\n\n    weight:int32\n}")
        text = replace_once(text, "op 2 authSendSms(phone: String) -> SmsResponse",
                            "op 2   authSendSms( phone: String )  ->  SmsResponse   # sends the code")
        text = replace_once(text, "enum ProxyMode { http socks5 off }", "enum ProxyMode {\n\thttp\n\tsocks5\n\toff\n}")
        text = text.replace("\n", "\n\n") + "\n# A closing remark.\n"
        self.assertEqual(self.hash_of(text), self.original_hash)

    def test_areas_and_the_order_of_operations_keep_the_hash(self):
        # Moves an operation to the end of another area, renames an area and
        # opens a new one in the middle of another.
        sms = "op 2 authSendSms(phone: String) -> SmsResponse\n"
        text = replace_once(self.original, sms, "")
        text = replace_once(text, "area lifecycle\n", "area lifecycle\n" + sms)
        text = replace_once(text, "area chat\n", "area conversation\n")
        text = replace_once(text, "op 9 chatTopicCreate(", "area topics\nop 9 chatTopicCreate(")
        self.assertEqual(self.hash_of(text), self.original_hash)

    def test_operations_outside_one_area_each_are_rejected(self):
        cases = {
            "an operation before any area": lambda t: replace_once(t, "area account\n", ""),
            "an area opened twice": lambda t: replace_once(t, "area chat\n", "area account\n"),
            "an area without operations": lambda t: replace_once(t, "area chat\n", "area chat\narea empty\n"),
        }
        self.assert_each_refused(cases, "area")

    def test_shared_settings_keep_the_hash_and_refuse_bad_declarations(self):
        recording = 'setting recordingEnabled "recording_enabled": bool = false\n'
        self.assertEqual(self.hash_of(replace_once(self.original, recording, "")), self.original_hash)
        cases = {
            "a default of another type": lambda t: replace_once(t, recording, recording.replace("false", "30")),
            "a text default for a number": lambda t: t + 'setting other "other": int32 = "30"\n',
            "a key declared twice": lambda t: t + 'setting other "recording_enabled": bool = true\n',
            "a name declared twice": lambda t: t + 'setting recordingEnabled "other": bool = true\n',
        }
        self.assert_each_refused(cases, "setting")

    def test_user_texts_keep_the_hash_and_refuse_bad_declarations(self):
        sms = 'usertext smsSendFailed whole "短信发送失败，请稍后重试"\n'
        self.assertEqual(self.hash_of(replace_once(self.original, sms, "")), self.original_hash)
        cases = {
            "a name declared twice": lambda t: t + 'usertext smsSendFailed whole "另一句话"\n',
            "a text declared twice": lambda t: t + 'usertext other prefix "短信发送失败，请稍后重试"\n',
        }
        self.assert_each_refused(cases, "usertext")
        with self.subTest("neither whole nor prefix"):
            result = self.run_generator(replace_once(self.original, sms, sms.replace("whole", "part")))
            self.assertNotEqual(result.returncode, 0)


if __name__ == "__main__":
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    GENERATOR, DEFINITION = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:])
