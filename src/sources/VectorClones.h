// TAVU_VECTOR_CLONES: marks a sample loop to be compiled twice, for the baseline instruction set
// and for AVX2, with the choice made once when the program loads (the compiler vectorises both;
// AVX2 has the 32-bit min/max and the wider registers these conversions need to cost less than
// the decoding they follow). Empty where the compiler or platform cannot do this, and in sanitizer
// builds: the choosing function runs while the program is still being loaded, before the
// sanitizer's runtime is set up, and its instrumented code crashes there.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__) && defined(__ELF__) && !defined(__SANITIZE_ADDRESS__) && \
    !defined(__SANITIZE_THREAD__)
#define TAVU_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define TAVU_VECTOR_CLONES
#endif
