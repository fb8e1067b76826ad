// Runs a test's body on a thread with a small stack (256 KiB, room for the sanitizers'
// larger frames), so that any recursion once per level of a deep tree overflows it.
#ifndef VORNIK_TESTS_SMALL_STACK_H
#define VORNIK_TESTS_SMALL_STACK_H

#include <gtest/gtest.h>
#include <pthread.h>

template <typename Body>
void OnSmallStack(Body body) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 256 * 1024);
  pthread_t thread;
  auto run = [](void* arg) -> void* {
    (*static_cast<Body*>(arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, run, &body), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

#endif
