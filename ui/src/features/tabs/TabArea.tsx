// Placeholder until this screen is built; it says so instead of showing nothing.
export function TabArea() {
  return (
    <div className="placeholder" role="status">
      Request tabs are not built yet.
    </div>
  );
}
