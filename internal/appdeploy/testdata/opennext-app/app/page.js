export default function Page() {
  return <h1>Hello from the orvanta fixture</h1>;
}
