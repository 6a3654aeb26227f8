// Powers of ten rounded to a 64-bit significand (to nearest, ties to even), each entry in both
// forms: the significand and exponent of the software arithmetic (value = significand *
// 2^(exponent - 63)) and the x87 long double literal. The build keeps one of them.
//
// Produced with exact integers by this python3 script; rerun it to check the entries:
//
//   def rounded(k):
//       n = 10 ** k
//       b = n.bit_length()
//       if b <= 64:
//           return n << (64 - b), b - 1
//       s = b - 64
//       m, r = n >> s, n & ((1 << s) - 1)
//       h = 1 << (s - 1)
//       if r > h or (r == h and m & 1):
//           m += 1
//       if m >> 64:
//           m, s = m >> 1, s + 1
//       return m, s + 63
//
//   for name, step, count in (("Low", 1, 32), ("Mid", 32, 16), ("High", 512, 10)):
//       print("const Extended kPowerOfTen%s[] = {" % name)
//       for i in range(count):
//           m, e = rounded(step * i)
//           print("    VELTRA_POWER(0x%016x, %d, 0x1.%016xp%+dL),  // 10^%d"
//                 % (m, e, (m << 1) & ((1 << 64) - 1), e, step * i))
//       print("};\n")

#include "number/power_of_ten_table.h"

#if defined(VELTRA_EXTENDED_SOFTWARE)
#define VELTRA_POWER(significand, exponent, literal) \
  SoftExtended { significand, exponent, false, SoftKind::Finite }
#else
#define VELTRA_POWER(significand, exponent, literal) literal
#endif

namespace veltra {

const Extended kPowerOfTenLow[] = {
    VELTRA_POWER(0x8000000000000000, 0, 0x1.0000000000000000p+0L),  // 10^0
    VELTRA_POWER(0xa000000000000000, 3, 0x1.4000000000000000p+3L),  // 10^1
    VELTRA_POWER(0xc800000000000000, 6, 0x1.9000000000000000p+6L),  // 10^2
    VELTRA_POWER(0xfa00000000000000, 9, 0x1.f400000000000000p+9L),  // 10^3
    VELTRA_POWER(0x9c40000000000000, 13, 0x1.3880000000000000p+13L),  // 10^4
    VELTRA_POWER(0xc350000000000000, 16, 0x1.86a0000000000000p+16L),  // 10^5
    VELTRA_POWER(0xf424000000000000, 19, 0x1.e848000000000000p+19L),  // 10^6
    VELTRA_POWER(0x9896800000000000, 23, 0x1.312d000000000000p+23L),  // 10^7
    VELTRA_POWER(0xbebc200000000000, 26, 0x1.7d78400000000000p+26L),  // 10^8
    VELTRA_POWER(0xee6b280000000000, 29, 0x1.dcd6500000000000p+29L),  // 10^9
    VELTRA_POWER(0x9502f90000000000, 33, 0x1.2a05f20000000000p+33L),  // 10^10
    VELTRA_POWER(0xba43b74000000000, 36, 0x1.74876e8000000000p+36L),  // 10^11
    VELTRA_POWER(0xe8d4a51000000000, 39, 0x1.d1a94a2000000000p+39L),  // 10^12
    VELTRA_POWER(0x9184e72a00000000, 43, 0x1.2309ce5400000000p+43L),  // 10^13
    VELTRA_POWER(0xb5e620f480000000, 46, 0x1.6bcc41e900000000p+46L),  // 10^14
    VELTRA_POWER(0xe35fa931a0000000, 49, 0x1.c6bf526340000000p+49L),  // 10^15
    VELTRA_POWER(0x8e1bc9bf04000000, 53, 0x1.1c37937e08000000p+53L),  // 10^16
    VELTRA_POWER(0xb1a2bc2ec5000000, 56, 0x1.6345785d8a000000p+56L),  // 10^17
    VELTRA_POWER(0xde0b6b3a76400000, 59, 0x1.bc16d674ec800000p+59L),  // 10^18
    VELTRA_POWER(0x8ac7230489e80000, 63, 0x1.158e460913d00000p+63L),  // 10^19
    VELTRA_POWER(0xad78ebc5ac620000, 66, 0x1.5af1d78b58c40000p+66L),  // 10^20
    VELTRA_POWER(0xd8d726b7177a8000, 69, 0x1.b1ae4d6e2ef50000p+69L),  // 10^21
    VELTRA_POWER(0x878678326eac9000, 73, 0x1.0f0cf064dd592000p+73L),  // 10^22
    VELTRA_POWER(0xa968163f0a57b400, 76, 0x1.52d02c7e14af6800p+76L),  // 10^23
    VELTRA_POWER(0xd3c21bcecceda100, 79, 0x1.a784379d99db4200p+79L),  // 10^24
    VELTRA_POWER(0x84595161401484a0, 83, 0x1.08b2a2c280290940p+83L),  // 10^25
    VELTRA_POWER(0xa56fa5b99019a5c8, 86, 0x1.4adf4b7320334b90p+86L),  // 10^26
    VELTRA_POWER(0xcecb8f27f4200f3a, 89, 0x1.9d971e4fe8401e74p+89L),  // 10^27
    VELTRA_POWER(0x813f3978f8940984, 93, 0x1.027e72f1f1281308p+93L),  // 10^28
    VELTRA_POWER(0xa18f07d736b90be5, 96, 0x1.431e0fae6d7217cap+96L),  // 10^29
    VELTRA_POWER(0xc9f2c9cd04674edf, 99, 0x1.93e5939a08ce9dbep+99L),  // 10^30
    VELTRA_POWER(0xfc6f7c4045812296, 102, 0x1.f8def8808b02452cp+102L),  // 10^31
};

const Extended kPowerOfTenMid[] = {
    VELTRA_POWER(0x8000000000000000, 0, 0x1.0000000000000000p+0L),  // 10^0
    VELTRA_POWER(0x9dc5ada82b70b59e, 106, 0x1.3b8b5b5056e16b3cp+106L),  // 10^32
    VELTRA_POWER(0xc2781f49ffcfa6d5, 212, 0x1.84f03e93ff9f4daap+212L),  // 10^64
    VELTRA_POWER(0xefb3ab16c59b14a3, 318, 0x1.df67562d8b362946p+318L),  // 10^96
    VELTRA_POWER(0x93ba47c980e98ce0, 425, 0x1.27748f9301d319c0p+425L),  // 10^128
    VELTRA_POWER(0xb616a12b7fe617aa, 531, 0x1.6c2d4256ffcc2f54p+531L),  // 10^160
    VELTRA_POWER(0xe070f78d3927556b, 637, 0x1.c0e1ef1a724eaad6p+637L),  // 10^192
    VELTRA_POWER(0x8a5296ffe33cc930, 744, 0x1.14a52dffc6799260p+744L),  // 10^224
    VELTRA_POWER(0xaa7eebfb9df9de8e, 850, 0x1.54fdd7f73bf3bd1cp+850L),  // 10^256
    VELTRA_POWER(0xd226fc195c6a2f8c, 956, 0x1.a44df832b8d45f18p+956L),  // 10^288
    VELTRA_POWER(0x81842f29f2cce376, 1063, 0x1.03085e53e599c6ecp+1063L),  // 10^320
    VELTRA_POWER(0x9fa42700db900ad2, 1169, 0x1.3f484e01b72015a4p+1169L),  // 10^352
    VELTRA_POWER(0xc4c5e310aef8aa17, 1275, 0x1.898bc6215df1542ep+1275L),  // 10^384
    VELTRA_POWER(0xf28a9c07e9b09c59, 1381, 0x1.e515380fd36138b2p+1381L),  // 10^416
    VELTRA_POWER(0x957a4ae1ebf7f3d4, 1488, 0x1.2af495c3d7efe7a8p+1488L),  // 10^448
    VELTRA_POWER(0xb83ed8dc0795a262, 1594, 0x1.707db1b80f2b44c4p+1594L),  // 10^480
};

const Extended kPowerOfTenHigh[] = {
    VELTRA_POWER(0x8000000000000000, 0, 0x1.0000000000000000p+0L),  // 10^0
    VELTRA_POWER(0xe319a0aea60e91c7, 1700, 0x1.c633415d4c1d238ep+1700L),  // 10^512
    VELTRA_POWER(0xc976758681750c17, 3401, 0x1.92eceb0d02ea182ep+3401L),  // 10^1024
    VELTRA_POWER(0xb2b8353b3993a7e4, 5102, 0x1.65706a7673274fc8p+5102L),  // 10^1536
    VELTRA_POWER(0x9e8b3b5dc53d5de5, 6803, 0x1.3d1676bb8a7abbcap+6803L),  // 10^2048
    VELTRA_POWER(0x8ca554c020a1f0a6, 8504, 0x1.194aa9804143e14cp+8504L),  // 10^2560
    VELTRA_POWER(0xf9895d25d88b5a8b, 10204, 0x1.f312ba4bb116b516p+10204L),  // 10^3072
    VELTRA_POWER(0xdd5dc8a2bf27f3f8, 11905, 0x1.babb91457e4fe7f0p+11905L),  // 10^3584
    VELTRA_POWER(0xc46052028a20979b, 13606, 0x1.88c0a40514412f36p+13606L),  // 10^4096
    VELTRA_POWER(0xae3511626ed559f0, 15307, 0x1.5c6a22c4ddaab3e0p+15307L),  // 10^4608
};
}  // namespace veltra
