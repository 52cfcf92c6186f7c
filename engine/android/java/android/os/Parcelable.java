package android.os;

/** Marker of values an intent can carry as extras. */
public interface Parcelable {}
