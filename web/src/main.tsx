const role =
  new URLSearchParams(window.location.search).get("window") === "bar" ? "bar" : "workspace";
document.documentElement.dataset.window = role;
