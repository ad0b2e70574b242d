// Placeholder until this screen is built; it says so instead of showing nothing.
export function Sidebar() {
  return (
    <div className="placeholder" role="status">
      The collection tree is not built yet.
    </div>
  );
}
