// Reads one configuration value from a module through P/Invoke and prints it
// as text:
//   Reader HOST[:PORT] KEY     exit 0 read, 1 the read failed, 2 usage
//
// Windows (the 32-bit DLL needs a 32-bit process):
//   csc -platform:x86 Reader.cs        KavormCommonPrivate.dll beside Reader.exe
// Linux, with Debian's mono (the same code loads libKavormCommonPrivate.so):
//   mcs Reader.cs && mono Reader.exe 192.0.2.12 hostname
using System;
using System.Runtime.InteropServices;
using System.Text;

static class Kavorm
{
    // No file extension: "KavormCommonPrivate.dll" on Windows,
    // "libKavormCommonPrivate.so" under mono on Linux. The exports are cdecl.
    [DllImport("KavormCommonPrivate", CallingConvention = CallingConvention.Cdecl,
               CharSet = CharSet.Ansi, ExactSpelling = true)]
    public static extern int kavormcommonprivateGetConfigurationValue(
        string pHost, string pKey, byte[] pValue, int iValueSize);
}

static class Reader
{
    static int Main(string[] args)
    {
        if (args.Length != 2)
        {
            Console.Error.WriteLine("usage: Reader HOST[:PORT] KEY");
            return 2;
        }
        // The library adds no terminating zero and does not say how many
        // bytes it copied: the buffer starts as zeros, one byte kept free.
        var value = new byte[4096];
        int rc = Kavorm.kavormcommonprivateGetConfigurationValue(args[0], args[1], value, value.Length - 1);
        if (rc != 0)
        {
            Console.Error.WriteLine("reading {0} failed: return code {1}", args[1], rc);
            return 1;
        }
        int length = Array.IndexOf(value, (byte)0);
        Console.WriteLine("{0}={1}", args[1], Encoding.UTF8.GetString(value, 0, length < 0 ? value.Length : length));
        return 0;
    }
}
