// Placeholder until this screen is built; it says so instead of showing nothing.
export function RequestEditor(_props: { tabId: string }) {
  return (
    <div className="placeholder" role="status">
      The request editor is not built yet.
    </div>
  );
}
