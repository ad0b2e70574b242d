// Placeholder until this screen is built; it says so instead of showing nothing.
export function TabBar() {
  return (
    <div className="placeholder" role="status">
      
    </div>
  );
}
