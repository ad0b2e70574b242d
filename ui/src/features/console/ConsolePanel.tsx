// Placeholder until the console is built.
export default function ConsolePanel() {
  return (
    <div className="placeholder" role="status">
      The console is not built yet.
    </div>
  );
}
