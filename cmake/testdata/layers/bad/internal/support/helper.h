// A header beside the sources that include it.
