#!/usr/bin/env python3
"""The interface content hash follows the definition's meaning, not its layout.

    interface_hash_test.py <cfidl.py> <confera.cfidl>

Each case copies the definition into a temporary folder, edits the copy and
asks the generator for its hash (as the build does, through an argument
vector): a change to a type, an id or an order must change the hash, while
comments and whitespace must not.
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
    def hash_of(cls, text):
        path = os.path.join(cls.folder.name, "confera.cfidl")
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        result = subprocess.run([sys.executable, GENERATOR, path, "hash"], capture_output=True, text=True, check=False)
        if result.returncode != 0:
            raise AssertionError("cfidl.py failed: " + result.stderr)
        return int(result.stdout.strip())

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


if __name__ == "__main__":
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    GENERATOR, DEFINITION = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:])
