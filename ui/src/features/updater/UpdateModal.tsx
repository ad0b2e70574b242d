import { Dialog } from '../../components/Dialog';
import { Button } from '../../components/Button';

// Placeholder until the update dialog is built.
export default function UpdateModal({ onClose }: { onClose: () => void }) {
  return (
    <Dialog open onClose={onClose} ariaLabel="Software Update" title="Software Update" closeLabel="Close update dialog" footer={<Button onClick={onClose}>Close</Button>}>
      <p className="placeholder">The update dialog is not built yet.</p>
    </Dialog>
  );
}
