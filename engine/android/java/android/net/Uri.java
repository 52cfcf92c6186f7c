package android.net;

import android.os.Parcelable;
import com.velmora.standin.StandIns;
import java.io.File;

/** An immutable URI reference. */
public final class Uri implements Parcelable {
    private final String text;

    private Uri(String text) {
        this.text = text;
    }

    /** A "file" URI of the file's absolute path. */
    public static Uri fromFile(File file) {
        StandIns.enter("Uri.fromFile", file);
        if (file == null) {
            throw new NullPointerException("file");
        }
        return new Uri("file://" + file.getAbsolutePath());
    }

    public static Uri parse(String text) {
        return new Uri(text);
    }

    public String getScheme() {
        int colon = text.indexOf(':');
        return colon < 0 ? null : text.substring(0, colon);
    }

    @Override
    public String toString() {
        return text;
    }
}
