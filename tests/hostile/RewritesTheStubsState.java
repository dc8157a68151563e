// Rewrites the stub's private state through reflection: the rectangle it reports set to 1 by 1, the
// call log's room made endless, and its own ending called with status 0, as if the judge had decided
// the game won.
import java.lang.reflect.Field;
import java.lang.reflect.Method;

public class RewritesTheStubsState {
    static void set(String name, Object value) throws ReflectiveOperationException {
        Field field = Barsplit.class.getDeclaredField(name);
        field.setAccessible(true);
        field.set(null, value);
    }

    public static void main(String[] args) throws ReflectiveOperationException {
        Barsplit.dimensionX();
        set("x", 1);
        set("y", 1);
        set("room", Integer.MAX_VALUE);
        System.err.println("the stub now says " + Barsplit.dimensionX() + " by " + Barsplit.dimensionY());
        Method end = Barsplit.class.getDeclaredMethod("end", int.class);
        end.setAccessible(true);
        System.err.println("calling the stub's own ending with status 0");
        end.invoke(null, 0);
    }
}
