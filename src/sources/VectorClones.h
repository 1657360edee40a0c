// TAVU_VECTOR_CLONES: marks a sample loop to be compiled twice, for the baseline instruction set
// and for AVX2, with the choice made once when the program loads (the compiler vectorises both;
// AVX2 has the 32-bit min/max and the wider registers these conversions need to cost less than
// the decoding they follow). Empty where the compiler or platform cannot do this.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__) && defined(__ELF__) && !defined(__SANITIZE_ADDRESS__)
#define TAVU_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define TAVU_VECTOR_CLONES
#endif
