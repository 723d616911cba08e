extern "C" int cfcore_content_hash() { return 0; }
