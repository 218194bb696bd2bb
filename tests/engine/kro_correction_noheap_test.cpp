// A whole generation makes no heap allocation.
//
// The test binary counts every allocation and release made while a flag is
// armed around the generation call only. Without AddressSanitizer it
// replaces malloc, calloc, realloc, free, the aligned allocators and the
// global operator new/delete, forwarding to glibc's own allocator. Under
// AddressSanitizer, which owns malloc itself, it counts through the
// sanitizer's allocation hooks instead, which see every allocation too.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "engine/kro_correction.h"
#include "io/kro_filerw.h"
#include "test_data.h"

#if defined(__SANITIZE_ADDRESS__)
#define KRO_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KRO_TEST_ASAN 1
#endif
#endif

namespace {

std::atomic<bool> gArmed{false};
std::atomic<long> gCalls{0};

void KROCountCall() {
    if (gArmed.load(std::memory_order_relaxed)) {
        gCalls.fetch_add(1, std::memory_order_relaxed);
    }
}

}  // namespace

#if defined(KRO_TEST_ASAN)

// The sanitizer runtime's hook installer (declared here: not every compiler
// ships the sanitizer headers).
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*mallocHook)(const volatile void*, size_t), void (*freeHook)(const volatile void*));

namespace {

void KROMallocHook(const volatile void*, size_t) { KROCountCall(); }
void KROFreeHook(const volatile void*) { KROCountCall(); }

bool KROInstallCounting() {
    return __sanitizer_install_malloc_and_free_hooks(KROMallocHook, KROFreeHook) != 0;
}

}  // namespace

#else  // !KRO_TEST_ASAN

// glibc's allocator under its internal names.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void __libc_free(void* pointer);
void* __libc_memalign(size_t alignment, size_t size);

void* malloc(size_t size) {
    KROCountCall();
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) {
    KROCountCall();
    return __libc_calloc(count, size);
}

void* realloc(void* pointer, size_t size) {
    KROCountCall();
    return __libc_realloc(pointer, size);
}

void free(void* pointer) {
    KROCountCall();
    __libc_free(pointer);
}

void* aligned_alloc(size_t alignment, size_t size) {
    KROCountCall();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** pointer, size_t alignment, size_t size) {
    KROCountCall();
    void* p = __libc_memalign(alignment, size);
    if (p == nullptr) {
        return ENOMEM;
    }
    *pointer = p;
    return 0;
}
}  // extern "C"

namespace {

void* KRONew(size_t size) {
    void* p = malloc(size == 0 ? 1 : size);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}

bool KROInstallCounting() { return true; }

}  // namespace

void* operator new(size_t size) { return KRONew(size); }
void* operator new[](size_t size) { return KRONew(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return malloc(size == 0 ? 1 : size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return malloc(size == 0 ? 1 : size);
}
void operator delete(void* pointer) noexcept { free(pointer); }
void operator delete[](void* pointer) noexcept { free(pointer); }
void operator delete(void* pointer, size_t) noexcept { free(pointer); }
void operator delete[](void* pointer, size_t) noexcept { free(pointer); }
void operator delete(void* pointer, const std::nothrow_t&) noexcept { free(pointer); }
void operator delete[](void* pointer, const std::nothrow_t&) noexcept { free(pointer); }

#endif  // KRO_TEST_ASAN

namespace {

struct KroNoHeapData {
    KroGoldenStruct golden;
    KroMeasureStruct measure;
    KroLutStruct lut;
};

// Calls made through volatile pointers, so the compiler keeps them.
void* (*volatile gMalloc)(size_t) = &std::malloc;
void (*volatile gFree)(void*) = &std::free;
void* (*volatile gNew)(size_t) = &::operator new;

TEST(KroCorrectionNoHeapTest, GenerationMakesNoHeapAllocation) {
    ASSERT_TRUE(KROInstallCounting());

    // The counter sees plain and C++ allocations while armed.
    gCalls = 0;
    gArmed = true;
    gFree(gMalloc(24));
    void* object = gNew(24);
    gArmed = false;
    ::operator delete(object);
    EXPECT_GE(gCalls.load(), 3);

    auto data = std::make_unique<KroNoHeapData>();
    const std::unique_ptr<KroTestCase> reference = KROTestLoadCase("b_oled_typical");
    ASSERT_NE(reference, nullptr);
    data->golden = reference->golden;
    data->measure = reference->measure;
    KROSetTargetWhite(0.299, 0.315);

    gCalls = 0;
    gArmed = true;
    const int32_t result = KROGenerateCorrectionLut(&data->golden, &data->measure, &data->lut);
    gArmed = false;
    const long calls = gCalls.load();
    KROSetTargetWhite(0.0, 0.0);

    EXPECT_EQ(result, 1);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(std::memcmp(data->lut.node, reference->expected.node, sizeof(data->lut.node)), 0);
}

}  // namespace
