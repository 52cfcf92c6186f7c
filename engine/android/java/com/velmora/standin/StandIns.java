package com.velmora.standin;

import android.app.Activity;
import android.content.Intent;
import android.net.Uri;
import android.os.Build;
import android.os.Parcelable;
import com.velmora.player.PlayerHost;
import java.io.File;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

/**
 * The shared state of the desktop stand-ins for the Android classes: a record of every call they
 * were asked to make, one line each, the failures a test armed, and the settings a phone would
 * supply (API level, package name, file-provider roots). Tests reach it through the Java bridge.
 */
public final class StandIns {
    private static final List<String> record = new ArrayList<>();
    private static final Map<String, String[]> armed = new HashMap<>();
    private static final Map<String, String> fileProviderRoots = new LinkedHashMap<>();
    private static String packageName = "com.velmora.sandpaper";
    private static Intent lastStarted;

    private StandIns() {}

    /** Back to a fresh phone: empty record, nothing armed, a new running activity, API 34. */
    public static synchronized void reset() {
        record.clear();
        armed.clear();
        fileProviderRoots.clear();
        packageName = "com.velmora.sandpaper";
        lastStarted = null;
        Build.VERSION.SDK_INT = 34;
        PlayerHost.runningActivity = new Activity();
    }

    /** The recorded lines since the last take, joined with newlines, and clears them. */
    public static synchronized String takeRecord() {
        String joined = String.join("\n", record);
        record.clear();
        return joined;
    }

    /**
     * Makes the next call named {@code call} (for example "Activity.startActivity") throw an
     * exception of the given unchecked class with this message, after it was recorded.
     */
    public static synchronized void failNext(String call, String exceptionClass, String message) {
        armed.put(call, new String[] {exceptionClass, message});
    }

    /** The intent of the latest successful startActivity, or null. */
    public static synchronized Intent lastStartedIntent() {
        return lastStarted;
    }

    /** Keeps the intent an activity was started with. For the stand-ins. */
    public static synchronized void started(Intent intent) {
        lastStarted = intent;
    }

    public static synchronized void setPackageName(String name) {
        packageName = name;
    }

    public static synchronized String packageName() {
        return packageName;
    }

    /** Declares a file-provider root, as a phone app's provider paths file would. */
    public static synchronized void addFileProviderRoot(String name, String folder) {
        fileProviderRoots.put(name, new File(folder).getAbsolutePath());
    }

    /** The declared roots, name to absolute folder. For the file-provider stand-in. */
    public static synchronized Map<String, String> fileProviderRoots() {
        return new LinkedHashMap<>(fileProviderRoots);
    }

    /** Records one call and throws if a test armed a failure for it. For the stand-ins. */
    public static void enter(String call, Object... arguments) {
        String[] failure;
        synchronized (StandIns.class) {
            StringBuilder line = new StringBuilder(call).append('(');
            for (int i = 0; i < arguments.length; ++i) {
                line.append(i == 0 ? "" : ", ").append(describe(arguments[i]));
            }
            record.add(line.append(')').toString());
            failure = armed.remove(call);
        }
        if (failure != null) {
            throw makeException(failure[0], failure[1]);
        }
    }

    /** How a value shows in the record: strings quoted and escaped, objects by their content. */
    public static String describe(Object value) {
        if (value == null) {
            return "null";
        }
        if (value instanceof CharSequence) {
            return quote(value.toString());
        }
        if (value instanceof Long) {
            return value + "L";
        }
        if (value instanceof File) {
            return "File(" + ((File) value).getPath() + ")";
        }
        if (value instanceof Uri) {
            return "Uri(" + value + ")";
        }
        if (value instanceof Parcelable[]) {
            StringBuilder items = new StringBuilder("[");
            for (Parcelable item : (Parcelable[]) value) {
                items.append(items.length() == 1 ? "" : ", ").append(describe(item));
            }
            return items.append(']').toString();
        }
        return value.toString();
    }

    private static String quote(String text) {
        StringBuilder quoted = new StringBuilder("\"");
        for (char c : text.toCharArray()) {
            switch (c) {
                case '\t':
                    quoted.append("\\t");
                    break;
                case '\n':
                    quoted.append("\\n");
                    break;
                case '"':
                case '\\':
                    quoted.append('\\').append(c);
                    break;
                default:
                    quoted.append(c);
            }
        }
        return quoted.append('"').toString();
    }

    private static RuntimeException makeException(String className, String message) {
        try {
            Object made = Class.forName(className).getConstructor(String.class).newInstance(message);
            if (made instanceof RuntimeException) {
                return (RuntimeException) made;
            }
        } catch (ReflectiveOperationException e) {
            return new IllegalStateException("cannot make a " + className + ": " + e, e);
        }
        return new IllegalStateException(className + " is not an unchecked exception: " + message);
    }
}
