package androidx.core.content;

import android.content.Context;
import android.net.Uri;
import com.velmora.standin.StandIns;
import java.io.File;
import java.util.Map;

/** Gives other apps content URIs for files under the app's declared roots. */
public class FileProvider {
    /**
     * A content URI for file: "content://authority/root/relative path". Fails as the library does
     * when the authority is not the app's provider or no declared root holds the file.
     */
    public static Uri getUriForFile(Context context, String authority, File file) {
        StandIns.enter("FileProvider.getUriForFile", context, authority, file);
        String declared = context.getPackageName() + ".fileprovider";
        if (!declared.equals(authority)) {
            throw new IllegalArgumentException(
                    "Couldn't find meta-data for provider with authority " + authority);
        }
        String path = file.getAbsolutePath();
        for (Map.Entry<String, String> root : StandIns.fileProviderRoots().entrySet()) {
            String folder = root.getValue();
            if (path.startsWith(folder + File.separator)) {
                String relative = path.substring(folder.length() + 1);
                return Uri.parse("content://" + authority + "/" + root.getKey() + "/" + relative);
            }
        }
        throw new IllegalArgumentException("Failed to find configured root that contains " + path);
    }
}
