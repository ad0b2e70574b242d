// Placeholder until this screen is built; it says so instead of showing nothing.
export function ResponseView(_props: { tabId: string }) {
  return (
    <div className="placeholder" role="status">
      The response view is not built yet.
    </div>
  );
}
