package android.os;

/** The device's build. */
public final class Build {
    private Build() {}

    /** Version numbers. */
    public static final class VERSION {
        /** API level. Final on a phone; settable here so that tests choose the device. */
        public static int SDK_INT = 34;

        private VERSION() {}
    }
}
