import { Dialog } from '../../components/Dialog';
import { Button } from '../../components/Button';

// Placeholder until the import dialog is built; it says so instead of pretending.
export default function ImportModal({ onClose }: { onClose: () => void }) {
  return (
    <Dialog open onClose={onClose} ariaLabel="Import" title="Import" closeLabel="Close import" footer={<Button onClick={onClose}>Close</Button>}>
      <p className="placeholder">Importing cURL commands, Postman and OpenAPI files is not built yet.</p>
    </Dialog>
  );
}
