// The native build of the encoder library holds only its libraries.
