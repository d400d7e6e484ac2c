/*
 * Checks that the X server named by DISPLAY accepts a connection and that its first screen
 * measures 1440 x 900.
 */
#include <xcb/xcb.h>

#include <QtGlobal>

#include <gtest/gtest.h>

TEST(X11Service, ConnectsToXvfb)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY"));
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    // xcb_connect() never returns null; failure shows only here.
    ASSERT_EQ(xcb_connection_has_error(c), 0);
    const xcb_setup_t* setup = xcb_get_setup(c);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    ASSERT_GT(it.rem, 0);
    EXPECT_EQ(it.data->width_in_pixels, 1440);
    EXPECT_EQ(it.data->height_in_pixels, 900);
    xcb_disconnect(c);
}
