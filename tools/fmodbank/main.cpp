// fmodbank SOURCE OUT [SOUNDS]: writes the bank that the source text
// describes (bank_writer.h) for the FMOD stand-in, its sounds' WAV files
// read from the folder SOUNDS.
#include <cstdio>
#include <fstream>
#include <iterator>

#include "bank_writer.h"

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        fprintf(stderr, "usage: fmodbank SOURCE OUT [SOUNDS]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        fprintf(stderr, "fmodbank: cannot read %s\n", argv[1]);
        return 1;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    tavik::fmodbank::Bank bank;
    std::string error;
    if (!tavik::fmodbank::ParseBankSource(text, bank, error, argc == 4 ? argv[3] : "")) {
        fprintf(stderr, "fmodbank: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    const std::string bytes = tavik::fmodbank::WriteBank(bank);
    // Written beside and renamed, so a failed run leaves no half bank.
    const std::string temporary = std::string(argv[2]) + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        if (!out) {
            fprintf(stderr, "fmodbank: cannot write %s\n", temporary.c_str());
            return 1;
        }
    }
    if (std::rename(temporary.c_str(), argv[2]) != 0) {
        fprintf(stderr, "fmodbank: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
